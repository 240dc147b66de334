// PDFPreviewDrawer: one page of a PDF file, local or on a web server, drawn
// into an off-screen image; the zoom window's preview of a PDF that a link of
// the book names. Opening and drawing go through the markup pages' PDF steps.
#pragma once
#include <poppler.h>

#include <functional>
#include <memory>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"
#include "viewer/core/RemoteFileFetch.h"

class CCanvas;
class CImage;
class CObList;

class PDFPreviewDrawer {
 public:
  // A page box side above this many points (200 inches), or not above zero,
  // is refused: the file is not loaded.
  static constexpr double kMaxPageSide = 14400;

  PDFPreviewDrawer();
  ~PDFPreviewDrawer();
  PDFPreviewDrawer(const PDFPreviewDrawer&) = delete;
  PDFPreviewDrawer& operator=(const PDFPreviewDrawer&) = delete;

  bool IsLoaded() const { return m_Doc != nullptr; }
  // Opens page (from 1) of a local path, a "file://" address, or an http or
  // https address (downloaded into its cache file unless it is there
  // already). A damaged, locked or empty file, a missing page, a page box
  // out of range or any other scheme loads nothing and gives false; the
  // drawer is then empty. With checked given, Load never waits, neither for
  // the download nor for the file's check: while either runs, Load gives
  // false and checked is called from the main loop when it has ended well
  // (the caller loads again). A download that fails calls nothing.
  bool Load(CFAString path, int page, std::function<void()> checked = nullptr);
  // Stops a download under way; its checked is never called.
  void StopFetching() { m_Fetch.reset(); }
  bool IsFetching() const { return m_Fetch && m_Fetch->IsRunning(); }
  // Draws the page into the target's pixels at rect: scaled by rect's width
  // over the page box's, clipped to rect. Nothing without a target or a
  // document.
  void Draw(CCanvas* target, CGRect rect);
  // The page fitted into the whole image and centred on it; false without an
  // image or a document.
  bool GetPreivewImage(CImage* image);

  // The page box: origin (0, 0) and the crop box's size in points, the sides
  // exchanged for a page turned a quarter.
  CGRect GetPageBox() const { return m_PageBox; }
  int GetPage() const { return m_Page; }

 private:
  void Unload();

  int m_Page = 1;
  PopplerDocument* m_Doc = nullptr;
  CGRect m_PageBox{};
  // The open file behind the document, and the key it was opened under.
  std::shared_ptr<CObList> m_Files;
  PPx::CFString m_Key;
  // The download of a remote file asked for without waiting.
  std::unique_ptr<CRemoteFileFetch> m_Fetch;
};
