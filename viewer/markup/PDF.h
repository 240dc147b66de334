// PDF documents shared by the pages of one book, their link records, and
// CPDF, one page of a PDF file as a whole book page shows it: loading (a
// remote file through the cache), its boxes at 96 pixels per inch, its
// links, and drawing it at any size.
#pragma once
#include <poppler.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/net/HttpStream.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"
#include "viewer/markup/PDFCheck.h"

class CCanvas;
class CView;

// One open PDF file, keyed by the exact path under which it was opened and
// counted by its holders. Its one handle on the file draws, searches and
// reads links; the pages' boxes and turns come from their checks.
class CPDFFile : public CObject {
 public:
  // Files larger than this, and anything but regular files, are not opened.
  static constexpr long long kMaxDocumentBytes = 256LL * 1024 * 1024;

  // Opens a local path (beginning with "/") or a "file:" URL. A missing,
  // damaged or oversized file, one that fails the check of PDFCheck.h, or
  // an encrypted one that the password does not unlock, leaves no document
  // and a count of 0.
  CPDFFile(PPx::CFString url, PPx::CFString password);
  ~CPDFFile() override;
  CPDFFile(const CPDFFile&) = delete;
  CPDFFile& operator=(const CPDFFile&) = delete;

  PPx::CFString GetURL() const { return m_URL; }
  PopplerDocument* GetDocumentRef() const { return m_Doc; }
  int GetRefCount() const { return m_RefCount; }
  void AddRef() { ++m_RefCount; }
  // Drops one holder; deletes this object when none is left.
  void Release();

  // The first entry of list whose key is url (exact comparison), or null.
  static CPDFFile* Find(CObList* list, const PPx::CFString& url);
  // A handle on the list of shared documents of the book view showing a
  // book document (a CViewdoc); empty without one. It expires with the list.
  static std::weak_ptr<CObList> ListOf(CObject* flipdoc);
  // Takes a holder on the list's document of url, or opens and appends a
  // new one; doc receives the document (null when unusable) with a
  // reference of its own, which the holder drops with g_object_unref, so a
  // list cleared under it never leaves it a freed document. True when an
  // open entry was shared.
  static bool Open(CObList* list, const PPx::CFString& url, PopplerDocument*& doc);
  // Drops the hold on the first entry of url and removes it from the list
  // when that was its last holder.
  static void Close(CObList* list, const PPx::CFString& url);

 private:
  PPx::CFString m_URL;
  PopplerDocument* m_Doc = nullptr;
  int m_RefCount = 0;
};

// A link of a PDF page: its target (empty for links that are not web
// addresses) and its rectangle in PDF points, y growing upward.
class CPDFLink : public CObject {
 public:
  CPDFLink(PPx::CFString url, Rect bound) : m_URL(std::move(url)), m_Bound(bound) {}
  PPx::CFString GetLinkURL() const { return m_URL; }
  Rect GetBound() const { return m_Bound; }

 private:
  PPx::CFString m_URL;
  Rect m_Bound;
};

namespace lt::pdf {

// Limits of a remote PDF copied into the cache: connecting, the whole
// transfer, and its length (no longer than a file that can be opened).
inline constexpr long kFetchConnectMs = 10 * 1000;
inline constexpr long kFetchTotalMs = 120 * 1000;
inline constexpr long long kFetchMaxBytes = CPDFFile::kMaxDocumentBytes;

// Copies the remote PDF at url into the file at cache within those limits,
// on the calling thread; false when it is not all there (nothing is left
// at cache) or cancel was set. mayGo, when given, is asked for the first
// address and every redirect's.
bool FetchToCache(PPx::CFString url, PPx::CFString cache, bool* cancel,
                  const lt::net::HttpStream::HopCheck& mayGo = {});

// The page's geometry, as its check read it (CheckedPageBoxes); false
// without the page or the file's document.
bool PageBoxes(CPDFFile* file, int pageNumber, PageGeometry& page);
// A point of the page as the library turns and draws it (points from the
// crop box's lower-left corner, y upward) in the file's own coordinates.
void TurnedToFile(const PageGeometry& page, double x, double y, double& u, double& v);
// Appends a CPDFLink per link annotation of the page to links, its
// rectangle the annotation's own in the file's points whatever the page's
// turn (page gives the turn and the crop box the library measures from).
void ReadLinks(PopplerDocument* doc, int pageNumber, const PageGeometry& page, CObList* links);
// The loading steps of whole pages and items. A remote url is first copied
// into the cache (FetchToCache), stopped by the parent widget's cancel flag (cleared
// before when clearCancel is set), and url becomes the copy's path; then
// the file and the page pass their check (IsUsable of PDFCheck.h, or
// usable when given: a caller on the main thread asks without waiting);
// then open (the holder's own step) opens or shares the document into doc
// through list; a document without pages is dropped; then the page's
// geometry and links. False when the page cannot be used.
bool LoadPage(CView* parent, bool clearCancel, PPx::CFString& url, int pageNumber,
              const std::function<void()>& open, PopplerDocument*& doc,
              const std::weak_ptr<CObList>& list, PageGeometry& page, CObList* links,
              const std::function<bool(const std::string& path)>& usable = nullptr);
// Whether a list handle was ever set (it may have expired since).
bool WasSet(const std::weak_ptr<CObList>& list);
// Deletes every link record of the list.
void ClearLinks(CObList* links);
// The first link whose rectangle, turned top-down below height h, holds
// (x, y) strictly inside; sets url to its target.
bool FindLink(CObList* links, int h, int x, int y, CFAString& url);
// The most a page is enlarged when drawn: a page of 3 points (the least a
// PDF page may be) still fills 1,200 pixels. A page box that asks for more
// (a few thousandths of a point drawn over a whole picture) would have its
// text drawn at that scale, each glyph larger than the picture.
constexpr double kMaxRenderScale = 400;
// Renders the page stretched over destination (canvas pixels) on a white
// fill, clipped to the canvas's pixels. Nothing for a missing page; only
// the white fill for a page enlarged more than kMaxRenderScale.
void RenderPage(PopplerDocument* doc, int pageNumber, cairo_t* cr, const CGRect& destination);

}  // namespace lt::pdf

class CPDF : public CObject {
 public:
  explicit CPDF(CView* parent);
  ~CPDF() override;
  CPDF(const CPDF&) = delete;
  CPDF& operator=(const CPDF&) = delete;

  // Loads page (from 1) of a path or remote URL; on the loading thread.
  void Load(PPx::CFString url, int page);
  // Draws the page into rect moved by point; a rect of 1 pixel or less on a
  // side draws at the page's own size.
  void Draw(CCanvas* canvas, Point point, CGRect rect);
  bool HasLink() const { return m_Links && !m_Links->IsEmpty(); }
  // The link under (x, y), in points from the media box's top-left corner.
  bool OnALink(int x, int y, CFAString& url);
  CGRect GetBound() const { return m_Bound; }
  CGRect GetPDFBound() const { return m_PDFBound; }
  // The page's turn: 0, 90, 180 or 270 degrees clockwise.
  int GetRotation() const { return m_Rotation; }
  CView* GetParent() const { return m_Parent; }
  PopplerDocument* GetDocument() const { return m_Doc; }

  bool OpenFile();
  void ReleasePDFFile();
  void LoadLinks();

 private:
  CView* m_Parent;
  PPx::CFString m_URL;
  PopplerDocument* m_Doc = nullptr;
  CGRect m_Bound{};
  CGRect m_PDFBound{};
  int m_Page = 1;
  int m_Rotation = 0;
  CObList* m_Links;
  // The book view's list, reached through a handle that expires with it.
  std::weak_ptr<CObList> m_PDFList;
};
