// CCustomFlipview: the reader's bookmarks (kept in the contents' attributes),
// their list in page order, the bookmark file, and the small page tests the
// window's menus ask.
#include <cmath>
#include <unordered_set>
#include <utility>
#include <vector>

#include "viewer/core/MD5.h"
#include "viewer/core/ObList.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/LocalPropertyIO.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"

namespace {

bool IsUrlContent(IContent* content) {
  return content && content->getType().GetUtf8() == "ContentUrl";
}

CPageBookmark* BookmarkOf(IContent* content) {
  IContentAttribute* attributes = content ? content->Attribute() : nullptr;
  return attributes ? attributes->getBookmark() : nullptr;
}

}  // namespace

// Marks come in page order, and a visitor that returns false ends the walk. The mark is not
// touched again after the visit, so a visitor may clear it from its content. Nothing is visited
// when the document, its book or the root content is null.
void CCustomFlipview::ForEachBookmarkedPage(
    const std::function<bool(int page, IContent* content, CPageBookmark* mark)>& visit) {
  CFlipdoc* doc = GetFlipdoc();
  CCustomOpf* book = doc ? doc->getOpf() : nullptr;
  IContent* root = book ? book->getRootContent() : nullptr;
  if (!root) return;
  const int count = doc->getNumPages();
  // One walk of the tree in numbering order: each content with pages stands
  // once, at its first page (a centerfold's second page and a blank page
  // belong to a content already met). Looking every page up from the top
  // would cost the square of the page count.
  int last = -1;
  std::vector<std::pair<IContent*, int>> stack{{root, 0}};
  while (!stack.empty()) {
    // These are references into the stack's last element. The push below may move the elements, so
    // neither name may be used after it; next is therefore advanced before the child is pushed.
    auto& [content, next] = stack.back();
    // Zero means none of this content's children has been taken yet, so the content itself is
    // visited once, ahead of its children.
    if (next == 0) {
      const int first = content->getAuxData();
      if (first >= count) return;  // the rest of the tree lies past the book's end
      // A content without pages leaves last alone, so it cannot hide the one that follows. With
      // last at 3, a pageless content at 4 is passed over and the next content at 4 is still
      // visited; a further one at 4 is then skipped.
      if (content->GetComputedPageNo() > 0 && first > last) {
        last = first;
        if (CPageBookmark* mark = BookmarkOf(content))
          if (!visit(first, content, mark)) return;
      }
    }
    if (next >= content->getContentCount()) {
      stack.pop_back();
      continue;
    }
    IContent* child = content->getContent(next++);
    if (child) stack.push_back({child, 0});
  }
}

CPageWidget* CCustomFlipview::FacingWidget(bool left) const {
  if (!m_Observer) return nullptr;
  return left ? m_Observer->getLWidget() : m_Observer->getRWidget();
}

// The point (-1, -1) stands for the facing page on the given side; other points are tested against
// the bookmark tabs. Null means no page was found either way.
IContent* CCustomFlipview::BookmarkTarget(bool left, CGPoint p) {
  if (p.x == -1 && p.y == -1) {
    CPageWidget* widget = FacingWidget(left);
    CPage* page = widget ? widget->getPage() : nullptr;
    return page ? page->getContent() : nullptr;
  }
  // The tab under the point names the page.
  int pageNo = -1;
  if (!m_Bookmark || !m_Bookmark->IsInBooksmarkCtrl(p, left, pageNo)) return nullptr;
  CPage* page = GetPage(pageNo);
  return page ? page->getContent() : nullptr;
}

CBookmarkItem* CCustomFlipview::BookmarkStyle() const {
  CFlipdoc* doc = GetFlipdoc();
  CBookAttributes* book = doc ? doc->getBookAttribute() : nullptr;
  return book ? book->m_pBookmarkStyle : nullptr;
}

void CCustomFlipview::AddPagemark(bool left) {
  IBookmarkDialogs* dialogs = IBookmarkDialogs::Get();
  CPageWidget* widget = FacingWidget(left);
  if (!dialogs || !widget || !widget->getPage()) return;
  dialogs->EditBookmark(this, widget->getPage(), BookmarkStyle());
}

// Reads the point as BookmarkTarget does, but keeps the page itself, which the dialog takes
// instead of its content.
void CCustomFlipview::EditPagemark(bool left, CGPoint p) {
  IBookmarkDialogs* dialogs = IBookmarkDialogs::Get();
  if (!dialogs) return;
  CPage* page = nullptr;
  if (p.x == -1 && p.y == -1) {
    CPageWidget* widget = FacingWidget(left);
    page = widget ? widget->getPage() : nullptr;
  } else {
    int pageNo = -1;
    if (m_Bookmark && m_Bookmark->IsInBooksmarkCtrl(p, left, pageNo)) page = GetPage(pageNo);
  }
  if (page) dialogs->EditBookmark(this, page, BookmarkStyle());
}

void CCustomFlipview::ChangeBookmarkStyle() {
  IBookmarkDialogs* dialogs = IBookmarkDialogs::Get();
  CBookmarkItem* style = BookmarkStyle();
  if (dialogs && style) dialogs->EditStyle(this, style);
}

namespace {

// A Point holds the vertical coordinate first, so y leads. Fractions are cut toward zero: x 12.7,
// y 40.9 becomes {40, 12}.
Point QuickDrawPoint(CGPoint p) {
  return Point{static_cast<short>(std::trunc(p.y)), static_cast<short>(std::trunc(p.x))};
}

}  // namespace

bool CCustomFlipview::PointInLeftBookmark(CGPoint p) {
  return m_Bookmark && m_Bookmark->ContainLeft(QuickDrawPoint(p));
}

bool CCustomFlipview::PointInRightBookmark(CGPoint p) {
  return m_Bookmark && m_Bookmark->ContainRight(QuickDrawPoint(p));
}

void CCustomFlipview::RemovePagemark(bool left, CGPoint p) {
  IContent* content = BookmarkTarget(left, p);
  IContentAttribute* attributes = content ? content->Attribute() : nullptr;
  if (!attributes) return;
  // Must be tested before the bookmark is cleared. Removing from a page that has none leaves the
  // changed flag as it was, though the book is still redrawn.
  if (attributes->getBookmark()) m_bBookmarksChanged = true;
  attributes->setBookmark(nullptr);
  DrawBookmark();
  NotifyFloatingToolbar();
}

void CCustomFlipview::ClearAllBookmarks() {
  ForEachBookmarkedPage([this](int, IContent* content, CPageBookmark*) {
    m_bBookmarksChanged = true;
    // Attribute() needs no null check here: the walk found this bookmark through it.
    content->Attribute()->setBookmark(nullptr);
    return true;
  });
  DrawBookmark();
}

// Forgets the recorded page numbers before redrawing, because DisplayBook leads to the tabs'
// UpdateBookmark. Until a number is recorded again, FliptoBookmarkWithIndex sees -1 and uses the
// walk's page.
void CCustomFlipview::DrawBookmark() {
  ForEachBookmarkedPage([](int, IContent*, CPageBookmark* mark) {
    mark->setPageNumber(-1);
    return true;
  });
  if (m_Bookmark) m_Bookmark->SetRefreshFlag();
  DisplayBook();
}

// A text's position in the result is the index FliptoBookmarkWithIndex expects, as both count
// along the same walk.
std::vector<PPx::CFString> CCustomFlipview::getAllBookmarkText() {
  std::vector<PPx::CFString> texts;
  ForEachBookmarkedPage([&texts](int, IContent*, CPageBookmark* mark) {
    texts.push_back(mark->getText());
    return true;
  });
  return texts;
}

void CCustomFlipview::FliptoBookmarkWithIndex(int index) {
  if (index < 0) return;
  int target = -1, counted = 0;
  // The tabs' layout records a bookmark's page; without tabs the walk's own
  // page number is that page.
  ForEachBookmarkedPage([&](int page, IContent*, CPageBookmark* mark) {
    // Counts from zero. With bookmarks on pages 3, 8 and 15 and index 1, the first visit compares
    // 0 with 1 and goes on, the second compares 1 with 1 and takes page 8. An index past the last
    // bookmark leaves target at -1, and no flip starts.
    if (counted++ < index) return true;
    target = mark->getPageNumber() >= 0 ? mark->getPageNumber() : page;
    return false;
  });
  if (target < 0) return;
  SetMouseFixedLocation(target, nullptr);
  FlipToPage(target, -1, false, false);
}

// The name depends on the open book's URL through its MD5 value, so the same URL leads back to the
// same file and its characters never enter the file name.
PPx::CFString CCustomFlipview::BookmarkFilePath(WindowRef window) {
  PPx::CFString name = StringFunc::GetBookmarkDir();
  name.AppendString("_bm");
  name.AppendString(CMD5().getMD5Value(GetCurrentOpenBookUrl(window)));
  name.AppendString(".plist");
  return name;
}

bool CCustomFlipview::WriteCustomerBookmarkSetting(std::string* why) {
  CFlipdoc* doc = GetFlipdoc();
  if (!doc || doc->getNumPages() <= 0) return false;
  CObList list(10);  // does not own the bookmarks
  std::unordered_set<CPageBookmark*> listed;
  ForEachBookmarkedPage([&list, &listed](int, IContent* content, CPageBookmark* mark) {
    // A bookmark without an id takes its content's URL before it is listed, and keeps it after the
    // write. Contents that are not a CContent, or have no URL content, leave the id empty.
    if (mark->getId().IsEmpty()) {
      auto* own = dynamic_cast<CContent*>(content);
      if (CContentUrl* url = own ? own->GetContentUrl() : nullptr) mark->setId(url->getUrl());
    }
    // A bookmark object shared by several contents is listed once, at its earliest page.
    if (listed.insert(mark).second) list.AddTail(mark);
    return true;
  });
  CBookAttributes* book = doc->getBookAttribute();
  // An empty list is written too, so that clearing every bookmark also reaches the file. The style
  // may be null.
  const bool written = LocalPropertyIO().writeBookmarktoFile(
      book ? book->m_pBookmarkStyle : nullptr, &list, BookmarkFilePath(GetOwnerWindow()), why);
  // A failed write keeps the flag set, so the changes still count as unsaved.
  if (written) m_bBookmarksChanged = false;
  return written;
}

// hasBookmark can be true only together with isPage. Both stay false unless the left and right
// pages are both present, whichever side is asked about.
void CCustomFlipview::CheckPageBookmark(bool left, bool& isPage, bool& hasBookmark) {
  isPage = hasBookmark = false;
  if (!m_bLPagePresent || !m_bRPagePresent) return;
  IContent* l = nullptr;
  IContent* r = nullptr;
  GetFacePageContents(l, r);
  IContent* content = left ? l : r;
  if (!IsUrlContent(content)) return;
  isPage = true;
  hasBookmark = BookmarkOf(content) != nullptr;
}

bool CCustomFlipview::IsFirstPageOn() {
  IContent* main = m_Opf ? m_Opf->getMainContent() : nullptr;
  const int count = main ? main->GetContentCount() : 0;
  IContent* first = nullptr;
  // The search starts at child 1, so child 0 never counts as the first page. If children 0 and 2
  // are URL contents, child 2 is chosen.
  for (int i = 1; i < count && !first; ++i)
    if (IsUrlContent(main->GetContent(i))) first = main->GetContent(i);
  // With no such child the answer is true. Past this point first is not null, so an empty side of
  // the spread cannot match it.
  if (!first) return true;
  IContent* l = nullptr;
  IContent* r = nullptr;
  GetFacePageContents(l, r);
  return first == l || first == r;
}
