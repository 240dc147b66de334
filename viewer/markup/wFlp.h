// The widget of a markup (".flp") page: reads the page's lines on the
// loading thread a picture at a time, builds its items (pictures, text
// boxes, PDF pages, video and audio) fitted to the view, and draws them in
// markup order into the page image. A resize rebuilds the items from the
// stored lines without reading the file again.
#pragma once
#include <vector>

#include "platform/BookLimits.h"
#include "platform/CFString.h"
#include "viewer/core/BookScope.h"
#include "viewer/core/ObList.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/pages/PluginPageWidget.h"

class CMMItem;
class CItem;
class CPDFItem;

// The frame record of a picture tag; name is "FRAME".
_EImgFrame GetImageFrame(CFAString text, CFAString name);

class CpwFlp : public CPluginPageWidget {
 public:
  // Files larger than this are not read, local or remote.
  static constexpr long kMaxFileBytes = lt::limits::kMaxRemotePageBytes;
  // What the page and its items may reach: its book's scope, or for a page
  // read outside a book, its own folder's.
  lt::BookScope Scope() const override;

  // Style 0 (loaded on the loading thread); a null page makes the shared
  // rendering widget, which reads a whole file in one step.
  explicit CpwFlp(CObject* page);
  ~CpwFlp() override;

  // The base's set-up, then the 'QLLP' handler and the activation doers on
  // the widget's own event target.
  void Initialize(PPx::View* super, const CGRect& frame, bool visible, bool enabled,
                  std::uint32_t features) override;
  virtual OSStatus DoControlActivate(PPx::SysCarbonEvent&, ControlRef) { return noErr; }
  virtual OSStatus DoControlDeactivate(PPx::SysCarbonEvent&, ControlRef) { return noErr; }
  // The widget is only ever drawn into images.
  void DrawSelf(CGContextRef, Rect&) override {}
  void SetVisible(bool visible) override { CView::SetVisible(visible); }
  // A new size rebuilds the items from the stored lines (a loaded page at
  // once up to its first picture, a page being read from its first line).
  void SetFrame(const CGRect& frame) override;

  ELoadStatus FastLoad() override { return ThreadedLoad(nullptr); }
  // One reading step: 3 while lines are left (or a remote read was
  // cancelled), then 1.
  ELoadStatus ThreadedLoad(ILoadThread* thread) override;
  // Draws every item in markup order.
  void DrawOnto(CCanvas* canvas, Point point) override;
  // Prints every item in markup order into an area of width x height,
  // scaled from the widget's frame.
  void PrintOnto(CCanvas* canvas, Point point, int width, int height) override;
  // The page background with the loaded items over it at the page's own
  // size; the markup is not read again.
  void GetPreviewPage(CImage* image) override;
  CObList* GetObjList() override { return m_ObjList; }
  void LoadAnnotationOnly(bool*) override { LoadAnnotationOnly(); }

  // ---- links, clicks and cursor ----
  bool HasLink() override { return true; }
  // The link of the topmost text box or PDF item under point.
  bool PointOnLink(CGPoint point, CFAString& url) override;
  // Mail and web addresses go to the desktop, a relative path to the book's
  // page it names; always false.
  bool HandleClickOnLink(CFAString url) override;
  // Follows the link or starts the media item under the pointer; a click
  // no item takes goes to the book view.
  void MouseClick(PPx::SysCarbonEvent& event, CGPoint& point) override;
  void FlipToPageForLink(PPx::CFString link);
  void SetWidgetCursor(CGPoint point) override;
  int GetCursorKind() const { return m_CursorKind; }
  // 301 over a picture (edges included), else 302.
  short getMenuID(CGPoint point) override;
  bool getImageURLUnderMouse(CGPoint point, CImage** image) override;
  PPx::CFString PictureUrlUnderMouse(CGPoint point, CImage** image) override;
  // The URL of the picture getImageURLUnderMouse last found.
  const CFAString& LastImageURL() const { return m_ImageURLUnderMouse; }
  // Pixels the page's pictures may still take: kMaxPagePicturePixels less
  // what its loaded picture items hold.
  long PicturePixelsLeft() const;
  void SetActiveMMedia(CMMItem* item) { m_ActiveMMedia = item; }
  CMMItem* GetActiveMMedia() const { return m_ActiveMMedia; }
  // Text boxes (numbered from 1) and PDF items (from 0), in markup order.
  // The items searched stay alive until the search is over, whatever the
  // window does in the turns the search gives it.
  bool SearchText(bool* stop, CFAString text, bool caseSensitive, bool wholeWord,
                  CObList& results) override;
  // Item lists kept for the searches walking them, besides the page's own.
  int GetListsSetAside() const { return static_cast<int>(m_SetAside.size()); }
  // A point of the widget on a PDF item as points from its media box's
  // top-left corner; false when the item has no area.
  static bool MapPointToPDF(CPDFItem* item, CGPoint point, int& x, int& y);

  // ---- reader ----
  void OpenFlpFile(CFAString& path, bool fill);
  void OpenRemoteFlpFile(PPx::CFString& url, bool fill);
  void FillUpObjList();
  // Builds the page size, text boxes (without pictures) and PDF pages only.
  void LoadAnnotationOnly();

  // ---- builders ----
  void SetPageProperties(CFAString text);
  void SetImage(CFAString text, CFAString link);
  void SetAnnotation(CFAString text, CFAString link, bool makePicture);
  void SetAudio(CFAString text);
  void SetVideo(CFAString text);
  template <class Item>
  void SetMediaItem(const CFAString& text);
  void SetPDF(CFAString text, CFAString);
  void SetLinkObjects(CFAString text);
  void SetStandAloneImage(CFAString path);

  // ---- life cycle ----
  // Ready to read a file again: no page size, lines or items.
  void Clean();
  // Deletes the items; while a search walks them they are set aside instead
  // and the page goes on with an empty list.
  void CleanWidgetList();
  // A missing or unusable file: the page stays empty.
  void HandleWrongFlp() {}
  void LoadInvalidPage() {}
  // Reads the markup of the stored URL (the content URL when none is
  // stored) over the network into the lines.
  void MainThreadedLoad(void*);
  void SetRemoteURL(PPx::CFString url) { m_RemoteURL = url; }

  void UseOriginalSize(bool use) { m_UseOriginalSize = use; }
  void SetFlipdoc(CObject* flipdoc) { m_Flipdoc = flipdoc; }
  CObject* GetFlipdoc() const { return m_Flipdoc; }
  void SetMainWindowRef(WindowRef window) { m_MainWindow = window; }
  WindowRef GetMainWindowRef() const { return m_MainWindow; }

  // Draws the items into target through a scratch image at the page's own
  // size, fitted and centred; reread reads the content's markup again.
  void getFlpDrawing(IContent* content, CImage* target, bool reread);
  // Renders the markup page of content into image over a fill of
  // 0xRRGGBB, or over the page background for -1, through one shared widget.
  static void getFlpImage(IContent* content, CObject* flipdoc, int fillColour, CImage* image);
  // The shared rendering widget, null before the first getFlpImage.
  static CpwFlp* SharedWidget() { return m_flp; }

  // What the reader holds, for callers that inspect a page.
  CStringList& GetLines() { return m_Lines; }
  POSITION GetLinePos() const { return m_LinePos; }
  int GetPageWidth() const { return m_PageWidth; }
  int GetPageHeight() const { return m_PageHeight; }
  CFAString GetFlpDir() const { return m_FlpDir; }
  bool IsRemote() const { return m_IsRemote; }
  bool IsStandAloneImage() const { return m_IsStandAloneImage != 0; }
  bool HasNoPage() const { return m_NoPage; }

  // The 'QLLP' events of the video mask: kind 1 ends the active media.
  // Never handled, so the view's other handlers see them too.
  OSStatus HandleEvent(PPx::SysCarbonEvent& event);

 private:
  void DrawImage(CCanvas* canvas, CItem* item, Point point, bool original);
  void DrawAnnotation(CCanvas* canvas, CItem* item, Point point, bool original);
  void DrawPDF(CCanvas* canvas, CItem* item, Point point, bool original);
  void DrawVideo(CCanvas* canvas, CItem* item, Point point, bool original);
  void DrawAudio(CCanvas* canvas, CItem* item, Point point, bool original);
  // The rectangle every draw step starts from; picture and PDF steps fall
  // back to the canvas's bounds for a widget never placed in a view.
  CGRect DrawingRect(CCanvas* canvas, bool original, bool canvasFallback);
  void PrintImage(CCanvas* canvas, CItem* item, Point point, int width, int height);
  void PrintAnnotation(CCanvas* canvas, CItem* item, Point point, int width, int height);
  void PrintPDF(CCanvas* canvas, CItem* item, Point point, int width, int height);
  void PrintVideo(CCanvas* canvas, CItem* item, Point point, int width, int height);
  void PrintAudio(CCanvas* canvas, CItem* item, Point point, int width, int height);
  // Print area over frame size (the page's own size for a frame below one
  // pixel); false when neither gives a size to divide by.
  bool PrintScale(int width, int height, double& scale);
  void PrintScaled(CCanvas* canvas, CItem* item, Point point, int width, int height);

  void ViewSize(int& width, int& height) const;
  // Where a tag's source is read from; empty when the book may not read it.
  CFAString ResolvePath(const CFAString& source) const;
  bool RemoteCancelled() const;
  void ReadLinesFromFile(const PPx::CFString& path);
  // Adds an item built since the item list was last emptied (generation
  // as the builder found it); an item whose builder waited while the page
  // took a new size and rebuilt its list is dropped.
  void AppendItem(CItem* item, unsigned generation);
  // Deletes the item lists set aside that no search walks any more.
  void DropSetAside();
  // The window links open over: the book's window, else the view's.
  WindowRef LinkWindow();
  // Shows the cursor of a kind (its image for 1, 3, 4).
  void ShowCursor(int kind, int resource);

  CMMItem* m_ActiveMMedia = nullptr;
  int m_PageWidth = 0, m_PageHeight = 0;
  CFAString m_FlpDir;
  int m_IsStandAloneImage = 0;
  CObList* m_ObjList;
  int m_CursorKind = 0;
  POSITION m_LinePos = 0;
  CStringList m_Lines;
  bool m_NoPage;
  bool m_UseOriginalSize = false;
  CObject* m_Flipdoc = nullptr;
  WindowRef m_MainWindow = nullptr;
  bool m_IsRemote = false;
  // The picture of a stand-alone picture page, rebuilt on a resize.
  CFAString m_StandAlonePath;
  PPx::CFString m_RemoteURL;
  // The size of the image getFlpDrawing reads the page for.
  int m_RenderWidth = 0, m_RenderHeight = 0;
  CFAString m_ImageURLUnderMouse;
  // The item list each search walks now (one entry per search), and the
  // walked lists cleaned meanwhile.
  std::vector<CObList*> m_Walked;
  std::vector<CObList*> m_SetAside;
  // Counts the times the item list was emptied.
  unsigned m_Generation = 0;

  static CpwFlp* m_flp;
};
