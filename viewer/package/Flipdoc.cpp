/*
 * Numbers the pages of a book's content tree and answers lookups by page number or URL. A
 * depth-first walk stores each content's first page in its aux data and its page count beside it,
 * and the lookups rely on those stored numbers, so they hold only as of the last ComputePageIndex.
 * The counts depend on the shared geometry, which follows the client size of one activating view.
 * Resizes and book broadcasts both lead back to the numbering, after which the view is told what
 * changed.
 */
#include "viewer/package/Flipdoc.h"

#include <algorithm>

#include "viewer/core/FAString.h"
#include "viewer/core/View.h"
#include "viewer/package/BookInset.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/CustomOpfListener.h"
#include "viewer/package/Geometry.h"
#include "viewer/package/PageInset.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/PageBackgroundMgr.h"

CFlipdoc::CFlipdoc(CCustomOpf* book) : CViewdoc(book), m_Geometry(new CGeometry) {
  m_BackgroundMgr = new CPageBackgroundMgr(this);
}

CFlipdoc::~CFlipdoc() {
  delete m_Geometry;
  m_Geometry = nullptr;
  delete m_BackgroundMgr;
  m_BackgroundMgr = nullptr;
  SetOpf(nullptr);
}

// A cross-cast: gives null for a null view and for a view that does not implement the listener
// interface.
ICustomOpfListener* CFlipdoc::ListenerOf(CView* view) {
  return dynamic_cast<ICustomOpfListener*>(view);
}

bool CFlipdoc::AddView(CView* view) {
  const bool result = CViewdoc::AddView(view);
  if (m_View) SetActivatingView(ListenerOf(m_View));
  return result;
}

void CFlipdoc::RemoveView(CView* view) {
  ICustomOpfListener* listener = ListenerOf(view);
  // Forget the listener before the base class lets the view go, or later resizes would be compared
  // with a stale pointer.
  if (listener && listener == m_ActivatingView) m_ActivatingView = nullptr;
  CViewdoc::RemoveView(view);
}

void CFlipdoc::ComputeGeometry(CGeometry* geometry, Point origin, int width, int height) {
  if (!geometry) return;
  geometry->Compute(origin, width, height, m_BookAttributes.m_pBookInset,
                    m_BookAttributes.m_pPageInset, m_BookAttributes.m_PageContentRect);
}

void CFlipdoc::SetActivatingView(ICustomOpfListener* listener) {
  if (listener == m_ActivatingView) return;
  // A null listener leaves the geometry at its last size.
  if (listener) {
    const Rect r = listener->GetClientRectangle();
    ComputeGeometry(m_Geometry, Point{}, r.right - r.left, r.bottom - r.top);
  }
  m_ActivatingView = listener;
}

void CFlipdoc::OnViewResize(ICustomOpfListener* listener, int width, int height) {
  // The age tells whether a resize really recomputed the geometry; the backgrounds are resized
  // only then. While a view is activating, resizes of other views change nothing.
  const int age = m_Geometry->getAge();
  if (listener && listener == m_ActivatingView)
    ResizeByClientSize(width, height);
  else if (!m_ActivatingView && m_WidgetResizeable)
    ResizeToBiggestViewer();
  if (m_Geometry->getAge() != age && m_BackgroundMgr) m_BackgroundMgr->ChangeSize(m_Geometry);
}

void CFlipdoc::ResizeByClientSize(int width, int height) {
  width = std::max(width, m_MinClientWidth);
  height = std::max(height, m_MinClientHeight);
  ComputeGeometry(m_Geometry, Point{}, width, height);
  // Only a content whose page count follows the size renumbers the book; a
  // walk over every content would hold a resize for long in a large book.
  if (!m_Numbered || m_CountsFollowSize) ComputePageIndex();
}

void CFlipdoc::SetWidgetResizeable(bool resizeable) {
  if (resizeable == m_WidgetResizeable) return;
  m_WidgetResizeable = resizeable;
  // Turning resizing on leaves the geometry alone until the next resize; turning it off applies
  // the fixed size at once.
  if (!resizeable) ComputeGeometry(m_Geometry, Point{}, m_FixedClientWidth, m_FixedClientHeight);
}

void CFlipdoc::SetStandardDirection(bool standard) {
  if (standard == m_BookAttributes.m_StandardDirection) return;
  if (!m_Opf) {
    m_BookAttributes.m_StandardDirection = standard;
    return;
  }
  m_Opf->Guard();
  m_BookAttributes.m_StandardDirection = standard;
  // BroadcastToViews tests this flag to choose OL_ViewdocChanged.
  m_Opf->MarkChanges(CCustomOpf::kChangedDirection);
  m_Opf->UnGuard(0);
}

int CFlipdoc::PhysicalPagesOf(IContent* content) {
  // A content without a page factory takes no pages itself, but its children are still numbered.
  if (!content->GetPageFactory()) return 0;
  const bool centerfold = content->Attribute()->getCenterfold();
  const int width = centerfold ? m_Geometry->m_BookContentWidth : m_Geometry->m_ContentWidth;
  // A page type that reports a negative count takes no pages.
  return std::max(0, content->GetNumPhysicalPages(width, m_Geometry->m_ContentHeight));
}

void CFlipdoc::ComputePageIndex(IContent* /*ignored*/) {
  if (!m_Opf || !m_Opf->getRootContent()) return;
  int span = 0;
  // Cleared first because Walk only ever sets it.
  m_CountsFollowSize = false;
  Walk(0, 0, 0, m_Geometry->m_ContentHeight, m_Opf->getRootContent(), span);
  // Rounded up to an even count: a span of 5 gives 6 pages, numbered 0 to 5.
  m_NumPages = span + (span % 2 != 0 ? 1 : 0);
  m_Numbered = true;
}

// Numbers content and its subtree from page p on; span receives all pages used, blanks included.
// For example, a right-side content of 2 pages reached at p = 1 gets a blank, starts at 2 and
// spans 3, so the next one begins at 4.
int CFlipdoc::Walk(int p, int a, int b, int pageHeight, IContent* content, int& span) {
  IContentAttribute* attributes = content->Attribute();
  const int side = attributes->getPreferredSide();
  const bool centerfold = attributes->getCenterfold();
  const bool even = p % 2 == 0;

  // Even pages lie on the right and odd ones on the left. A centerfold must start on an odd page
  // so that its two halves face each other, whatever side it prefers.
  const bool blank = (side == eLeftSide && even) || (side == eRightSide && !even && !centerfold) ||
                     (centerfold && even);
  const int start = blank ? p + 1 : p;
  content->setAuxData(start);

  const int own = PhysicalPagesOf(content);
  if (content->PageCountFollowsSize()) m_CountsFollowSize = true;
  content->SetComputedPageNo(own);

  int total = own + (blank ? 1 : 0);
  int next = start + own;
  for (int i = 0, n = content->getContentCount(); i < n; ++i) {
    IContent* child = content->getContent(i);
    if (!child) continue;
    int childSpan = 0;
    Walk(next, a, b, pageHeight, child, childSpan);
    next += childSpan;
    total += childSpan;
  }
  span = total;
  return span;
}

IContent* CFlipdoc::GetContent(int page) {
  if (!m_Opf || page < 0 || page >= m_NumPages) return nullptr;
  IContent* candidate = nullptr;
  return SearchContentByPageNum(page, m_Opf->getRootContent(), candidate);
}

namespace {

// Walks the tree in numbering order; true once the search has ended.
bool SearchByPage(int page, IContent* content, IContent*& candidate, IContent*& result) {
  const int first = content->getAuxData();
  // First pages never decrease in walk order, so nothing further on can hold the page; the last
  // content with pages before it is the answer.
  if (first > page) {
    result = candidate;
    return true;
  }
  // Contents without pages are passed over, since they can share a first page with the content
  // after them.
  if (content->GetComputedPageNo() > 0) {
    if (first == page) {
      result = content;
      return true;
    }
    candidate = content;
  }
  for (int i = 0, n = content->getContentCount(); i < n; ++i) {
    IContent* child = content->getContent(i);
    if (child && SearchByPage(page, child, candidate, result)) return true;
  }
  return false;
}

}  // namespace

IContent* CFlipdoc::SearchContentByPageNum(int page, IContent* from, IContent*& candidate) {
  if (!from) return candidate;
  IContent* result = nullptr;
  if (SearchByPage(page, from, candidate, result)) return result;
  // The walk ran out, so the page belongs to the last content that has pages.
  return candidate;
}

CPage* CFlipdoc::GetPage(int page) {
  IContent* content = GetContent(page);
  if (!content) return nullptr;
  const int relative = page - content->getAuxData();
  // GetContent also gives a content for a blank page after it or the final padding page; the
  // relative number is then past its own pages, and there is no page to return.
  if (relative < 0 || relative >= PhysicalPagesOf(content)) return nullptr;
  return content->GetPage(this, page, relative);
}

int CFlipdoc::GetPageNoOfContent(IContent* content) { return content ? content->getAuxData() : -1; }

IContent* CFlipdoc::SearchContentByUrl(PPx::CFString& url, IContent* from) {
  if (!from) return nullptr;
  if (from->getType() == "ContentUrl") {
    auto* located = dynamic_cast<IContentUrl*>(from);
    if (located && CFAString(located->getUrl()).Compare(url, false) == 0) return from;
    // A URL content ends the search of its branch; its children are not looked at.
    return nullptr;
  }
  for (int i = 0, n = from->getContentCount(); i < n; ++i) {
    if (IContent* found = SearchContentByUrl(url, from->getContent(i))) return found;
  }
  return nullptr;
}

IContent* CFlipdoc::GetContentByUrl(PPx::CFString url, int& firstPage) {
  if (!m_Opf) return nullptr;
  IContent* found = SearchContentByUrl(url, m_Opf->getRootContent());
  // firstPage keeps the caller's value when nothing matches.
  if (found) firstPage = found->getAuxData();
  return found;
}

void CFlipdoc::BroadcastToViews(CCustomOpf* book, unsigned char broadcastId, int changes) {
  if (!m_View) return;
  // Renumber before notifying, so that a view asking for pages in its callback gets current
  // numbers.
  ComputePageIndex();
  if (ICustomOpfListener* view = ListenerOf(m_View)) {
    // Only one callback is made even when several flags are set: direction comes first, then
    // releasing, then new contents.
    if (changes & CCustomOpf::kChangedDirection)
      view->OL_ViewdocChanged(this);
    else if (changes & CCustomOpf::kReleasingContents)
      view->OL_ReleaseContents(book);
    else if (changes & CCustomOpf::kNewContents)
      view->OL_NewContents(book);
    else
      view->OL_ResetContents(book);
    if (view->getOpfBroadcastIDs() & broadcastId) view->OnOpfBroadcast(m_View, broadcastId);
  }
  if (book) book->setLastContent(nullptr);
}
