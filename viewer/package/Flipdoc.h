// The view document of the book view: the open book's display settings, the
// layout geometry for the current view size, the page backgrounds, and the page
// numbering with its lookups from page number or location to content and page.
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/Viewdoc.h"

class CGeometry;
class CPage;
class CPageBackgroundMgr;
class ICustomOpfListener;
class IContent;

class CFlipdoc : public CViewdoc {
 public:
  static constexpr int kMinClientWidth = 100;
  static constexpr int kMinClientHeight = 50;
  static constexpr int kFixedClientWidth = 760;
  static constexpr int kFixedClientHeight = 400;

  explicit CFlipdoc(CCustomOpf* book);
  ~CFlipdoc() override;

  CBookAttributes* getBookAttribute() { return &m_BookAttributes; }
  CGeometry* getGeometry() const { return m_Geometry; }
  int getNumPages() const { return m_NumPages; }
  CPageBackgroundMgr* getPageBgdMgr() const { return m_BackgroundMgr; }
  ICustomOpfListener* getActivatingView() const { return m_ActivatingView; }
  bool getStandardDirection() const { return m_BookAttributes.m_StandardDirection; }
  bool getWidgetResizeable() const { return m_WidgetResizeable; }

  // Attaching a view makes it the activating view and fits the geometry to it.
  bool AddView(CView* view) override;
  void RemoveView(CView* view) override;
  // Renumbers the pages, then gives the view one notice for the changes.
  void BroadcastToViews(CCustomOpf* book, unsigned char broadcastId, int changes) override;

  void SetActivatingView(ICustomOpfListener* listener);
  void setActivatingView(ICustomOpfListener* listener) { SetActivatingView(listener); }
  void OnViewResize(ICustomOpfListener* listener, int width, int height);
  void ResizeByClientSize(int width, int height);
  void SetWidgetResizeable(bool resizeable);
  void ComputeGeometry(CGeometry* geometry, Point origin, int width, int height);
  void ResizeByBookSize() {}
  void ResizeToBiggestViewer() {}
  void SetCenterfold(int, bool) {}
  void SetStandardDirection(bool standard);

  // Numbering: every content gets its first page; page 0 is the front cover
  // and the page count is always even.
  void ComputePageIndex(IContent* ignored = nullptr);
  int Walk(int firstPage, int a, int b, int pageHeight, IContent* content, int& span);
  // The last numbering met a content whose page count follows the page size.
  bool getCountsFollowSize() const { return m_CountsFollowSize; }

  // The content with own pages whose first page is the greatest not above page.
  IContent* GetContent(int page);
  IContent* SearchContentByPageNum(int page, IContent* from, IContent*& candidate);
  CPage* GetPage(int page);
  int GetPageNoOfContent(IContent* content);
  // A page content whose URL equals url ignoring case, or null.
  IContent* SearchContentByUrl(PPx::CFString& url, IContent* from);
  IContent* GetContentByUrl(PPx::CFString url, int& firstPage);

 private:
  // The physical page count of content for the current geometry.
  int PhysicalPagesOf(IContent* content);
  // The book view's listener side of a view, or null.
  static ICustomOpfListener* ListenerOf(CView* view);

  CBookAttributes m_BookAttributes;
  int m_NumPages = 0;
  bool m_Numbered = false;
  bool m_CountsFollowSize = false;
  CGeometry* m_Geometry;
  bool m_WidgetResizeable = true;
  int m_MinClientWidth = kMinClientWidth;
  int m_MinClientHeight = kMinClientHeight;
  int m_FixedClientWidth = kFixedClientWidth;
  int m_FixedClientHeight = kFixedClientHeight;
  ICustomOpfListener* m_ActivatingView = nullptr;
  CPageBackgroundMgr* m_BackgroundMgr = nullptr;
};
