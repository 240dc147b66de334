// CpwFlp: what the pointer does on a markup page. Links on pictures, text
// boxes and PDF pages turn the book or open outside the viewer, media items
// start when clicked, the cursor and the contextual menu follow the item
// under the pointer, and the page's text boxes and PDF items are searched.
#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/Menus.h"
#include "platform/app/UriOpener.h"
#include "viewer/core/Application.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Paths.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/TimeSlice.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/AnnoItem.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/MMItem.h"
#include "viewer/markup/PDF.h"
#include "viewer/markup/PDFItem.h"
#include "viewer/markup/wFlp.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"

namespace {

constexpr std::uint32_t kFlpEndMedia = 1;

// Fractions are cut towards zero: 10.9 becomes 10 and -0.5 becomes 0. The hit tests of the items
// get this whole-pixel point, while the rectangle tests below compare the unrounded one.
Point ToPoint(CGPoint p) {
  Point q;
  q.h = static_cast<short>(std::trunc(p.x));
  q.v = static_cast<short>(std::trunc(p.y));
  return q;
}

// A point on an edge is outside, so a rectangle without area holds no point. Clicks on media items
// use this test.
bool StrictlyInside(const Rect& r, CGPoint p) {
  return r.left < p.x && p.x < r.right && r.top < p.y && p.y < r.bottom;
}

// Here the edges count, so two pictures that touch both hold a point on their common edge.
bool InsideWithEdges(const Rect& r, CGPoint p) {
  return r.left <= p.x && p.x <= r.right && r.top <= p.y && p.y <= r.bottom;
}

// Asked before each link lookup in a PDF item; when it is false such items have no links for the
// pointer, the cursor or a click.
bool PdfLinksAvailable() { return GetCurrentOSVersion() >= 3; }

bool BeginsWithNoCase(const CFAString& text, const char* head) {
  // Only the bytes of head are compared. A text shorter than head differs at its terminating zero
  // and does not match.
  return g_ascii_strncasecmp(text.GetUtf8().c_str(), head, std::strlen(head)) == 0;
}

// The content URL of a page as the book lists it.
CFAString ContentUrlOf(IContent* content) {
  // Content that does not offer IContentUrl gives an empty string.
  if (auto* url = dynamic_cast<IContentUrl*>(content)) return CFAString(url->GetUrl());
  return CFAString();
}

}  // namespace

bool CpwFlp::MapPointToPDF(CPDFItem* item, CGPoint point, int& x, int& y) {
  if (!item) return false;
  const Rect c = item->getCropBox(), m = item->getMediaBox(), b = item->getBound();
  // Both sides are divisors below. x and y are left untouched when false is returned.
  if (b.right == b.left || b.bottom == b.top) return false;
  // Other rotations, 0 among them, take the plain mapping at the end.
  if (const int turn = item->getRotation(); turn == 90 || turn == 180 || turn == 270) {
    // The point on the page as drawn, turned back into the file's
    // coordinates.
    lt::pdf::PageGeometry page;
    page.rotation = turn;
    const double shownW = c.right - c.left, shownH = c.bottom - c.top;
    // The item's crop box is as wide and high as the page is shown. For a quarter turn the two
    // sides are swapped to get the file's own box: shown 800 x 600 becomes 600 wide and 800 high.
    page.crop =
        CGRect{{double(c.left), double(c.top)},
               {page.QuarterTurn() ? shownH : shownW, page.QuarterTurn() ? shownW : shownH}};
    // The share of the way across the item, applied to the shown width: 100 into an item 400 wide,
    // showing 800, gives 200.
    const double tx = (point.x - b.left) / double(b.right - b.left) * shownW;
    // ty grows upwards while the widget's y grows downwards, hence the 1 minus. A point on the
    // item's top edge gives ty = shownH, one on the bottom edge 0.
    const double ty = (1 - (point.y - b.top) / double(b.bottom - b.top)) * shownH;
    double u = 0, v = 0;
    lt::pdf::TurnedToFile(page, tx, ty, u, v);
    x = static_cast<int>(u);
    // Subtracting from the media box's top turns the upward v into a distance down from that top,
    // the direction the caller expects.
    y = static_cast<int>(item->MediaTop() - v);
    return true;
  }
  // With the item from 100 to 300 and a crop box from 0 to 600, a point at 150 is a quarter across
  // and gives 150.
  const double fx = c.left + (point.x - b.left) / double(b.right - b.left) * (c.right - c.left);
  // The multiplication must come before the integer division, as 72 / 96 alone is 0. A media box
  // from 0 to 1056 gives 792; with a crop box from 0 to 792 the offset is then 0, and a point
  // halfway down the item gives 396.
  const double fy = double((m.bottom - m.top) * 72 / 96 + m.top - c.bottom) +
                    (point.y - b.top) / double(b.bottom - b.top) * (c.bottom - c.top);
  x = static_cast<int>(fx);
  y = static_cast<int>(fy);
  return true;
}

bool CpwFlp::PointOnLink(CGPoint point, CFAString& url) {
  const Point at = ToPoint(point);
  // Items are drawn in list order, so walking from the tail meets the topmost one first. Pictures
  // are not asked here, although MouseClick follows their links.
  for (POSITION pos = m_ObjList->GetTailPosition(); pos;) {
    auto* item = dynamic_cast<CItem*>(m_ObjList->GetPrev(pos));
    if (!item) continue;
    if (item->getType() == CItem::kAnnotation && item->hit(at, false)) {
      // A text box without a link does not end the search, so a link beneath it is still found.
      // url is written before the outcome is known; callers should use it only when true is
      // returned.
      url = item->getLinkURL();
      if (!url.IsEmpty()) return true;
    } else if (item->getType() == CItem::kPDF && PdfLinksAvailable()) {
      auto* pdf = dynamic_cast<CPDFItem*>(item);
      int x = 0, y = 0;
      if (MapPointToPDF(pdf, point, x, y) && pdf->OnALink(x, y, url)) return true;
    }
  }
  return false;
}

WindowRef CpwFlp::LinkWindow() {
  if (m_MainWindow) return m_MainWindow;
  if (WindowRef window = GetOwnerWindow()) return window;
  return nullptr;
}

bool CpwFlp::HandleClickOnLink(CFAString url) {
  url = url.StripWhiteSpace();
  if (url.IsEmpty()) return false;
  // Tested before IsRelative, so a mail address reaches the desktop however CFileInfo would class
  // it.
  if (BeginsWithNoCase(url, "mailto:")) {
    lt::app::OpenLinkTarget(LinkWindow(), url.GetUtf8());
  } else if (CFileInfo(url).IsRelative()) {
    FlipToPageForLink(PPx::CFString(url));
  } else {
    lt::app::OpenLinkTarget(LinkWindow(), url.GetUtf8());
  }
  return false;
}

void CpwFlp::FlipToPageForLink(PPx::CFString link) {
  CPage* page = getPage();
  IContent* content = page ? page->getContent() : nullptr;
  // Without a page or its content there is no base to resolve the link against, and the click does
  // nothing.
  if (!content) return;
  CFAString base = ContentUrlOf(content);
  CFAString target(link);
  if (CFileInfo(target).IsRemoteFile()) target = target.ConvertFromInternetUrl();
  if (CFileInfo(base).IsRemoteFile())
    base = base.ConvertFromInternetUrl();
  else
    base = CFileInfo(base).GetDirPath();
  // A relative target is joined to the base: "/book/pages" and "p3.flp" give "/book/pages/p3.flp".
  // The test for an empty base also makes b.back() valid.
  if (CFileInfo(target).IsRelative() && !base.IsEmpty()) {
    const std::string b = base.GetUtf8();
    if (b.back() != '/' && b.back() != '\\') base += CFAString("/");
    target = base + target;
  }
  auto* doc = dynamic_cast<CFlipdoc*>(page->getFlipdoc());
  auto* view = doc ? dynamic_cast<CCustomFlipview*>(doc->getView()) : nullptr;
  IContent* found = nullptr;
  if (doc) {
    int first = 0;
    // The link is looked up as written first, and only then in its joined form.
    found = doc->GetContentByUrl(link, first);
    if (!found) found = doc->GetContentByUrl(PPx::CFString(target), first);
  }
  // The turn needs both the view and the page. With a document but either of them lacking, the
  // target is opened outside the viewer instead.
  if (view && found) {
    view->SetMouseFixedLocation(-1, found);
    view->FlipToContent(PPx::CFString(), found, 0);
    return;
  }
  if (!doc) return;
  // A target that could not be joined above is still relative and is made a full path from the
  // book's base before it is opened.
  if (CFileInfo(target).IsRelative()) target = CFAString(FormFullPath(Docbase(), target));
  lt::app::OpenLinkTarget(LinkWindow(), target.GetUtf8());
}

void CpwFlp::MouseClick(PPx::SysCarbonEvent& event, CGPoint& point) {
  const Point at = ToPoint(point);
  bool taken = false;
  // The walk goes from the topmost item down and ends with the first that takes the click. As
  // taken is set before a link is followed, the list is not read again after the page may have
  // turned.
  for (POSITION pos = m_ObjList->GetTailPosition(); pos && !taken;) {
    auto* item = dynamic_cast<CItem*>(m_ObjList->GetPrev(pos));
    if (!item) continue;
    switch (item->getType()) {
      case CItem::kImage:
      case CItem::kAnnotation:
        // An item without a link lets the click through to the items beneath it.
        if (!item->getLinkURL().IsEmpty() && item->hit(at, false)) {
          taken = true;
          HandleClickOnLink(item->getLinkURL());
        }
        break;
      case CItem::kPDF: {
        auto* pdf = dynamic_cast<CPDFItem*>(item);
        int x = 0, y = 0;
        CFAString url;
        // The order matters: OnALink needs the x and y that MapPointToPDF fills in, and they are
        // valid only when it returned true.
        if (PdfLinksAvailable() && MapPointToPDF(pdf, point, x, y) && pdf->OnALink(x, y, url)) {
          taken = true;
          HandleClickOnLink(url);
        }
        break;
      }
      case CItem::kVideo:
      case CItem::kAudio:
        if (StrictlyInside(item->getCurrentBound(), point)) {
          // Set even if the media cannot play or another item is active, so a click on a media
          // item is not passed on to the base class.
          taken = true;
          auto* media = dynamic_cast<CMMItem*>(item);
          // Media that will not open ignore the click: no mask, no pause.
          if (media && media->HasMovie() && !m_ActiveMMedia) {
            SetActiveMMedia(media);
            media->SetMask();
            // A player that cannot be made again leaves the page as it was.
            if (media->HasMovie())
              media->StartToPlay();
            else
              SetActiveMMedia(nullptr);
          }
        }
        break;
      default:
        break;
    }
  }
  if (!taken) CPluginPageWidget::MouseClick(event, point);
}

// ---- cursor ----

namespace {

// Our cursor images: 131 a note (audio), 139 and 140 a page corner turning
// to the left or right, 141 a pointing arrow over a link underline.
GdkCursor* MakeCursor(GdkDisplay* display, int resource) {
  constexpr int kSize = 24;
  // A new ARGB32 surface starts fully transparent, so only the strokes show.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
  cairo_t* cr = cairo_create(surface);
  cairo_set_line_width(cr, 2);
  // The path is drawn twice, white 4 wide and then black 2 wide. That leaves a white rim of 1 on
  // both sides, which keeps the shape visible on dark and light pages. The last cairo_stroke
  // clears the path, so each part of a shape starts afresh.
  auto stroke = [cr] {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_line_width(cr, 4);
    cairo_stroke_preserve(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
  };
  int hx = 0, hy = 0;
  switch (resource) {
    case 131:  // a note
      cairo_arc(cr, 8, 18, 3.5, 0, 2 * M_PI);
      cairo_move_to(cr, 11.5, 18);
      cairo_line_to(cr, 11.5, 4);
      cairo_line_to(cr, 18, 7);
      stroke();
      // The hot spot is the centre of the note's head.
      hx = 8, hy = 18;
      break;
    case 139:  // turn to the left
    case 140: {
      const bool left = resource == 139;
      // One drawing serves both directions, mirrored for the right: the tip at 3 moves to 24 - 3 =
      // 21. The hot spot goes through X too and stays on the tip.
      auto X = [left](double x) { return left ? x : kSize - x; };
      cairo_move_to(cr, X(3), 12);
      cairo_line_to(cr, X(20), 12);
      cairo_move_to(cr, X(9), 6);
      cairo_line_to(cr, X(3), 12);
      cairo_line_to(cr, X(9), 18);
      stroke();
      hx = int(X(3)), hy = 12;
      break;
    }
    // As the default, this shape is also drawn for a number that has no case of its own.
    default:  // 141: a link
      cairo_move_to(cr, 3, 3);
      cairo_line_to(cr, 3, 17);
      cairo_line_to(cr, 7, 13);
      cairo_line_to(cr, 10, 19);
      cairo_line_to(cr, 12, 18);
      cairo_line_to(cr, 9, 12);
      cairo_line_to(cr, 14, 12);
      cairo_close_path(cr);
      stroke();
      cairo_move_to(cr, 12, 22);
      cairo_line_to(cr, 22, 22);
      stroke();
      hx = 3, hy = 3;
      break;
  }
  cairo_destroy(cr);
  // The drawing context is closed before the surface is read. The new cursor belongs to the
  // caller, and ShowCursor releases it.
  GdkCursor* cursor = gdk_cursor_new_from_surface(display, surface, hx, hy);
  cairo_surface_destroy(surface);
  return cursor;
}

}  // namespace

void CpwFlp::ShowCursor(int kind, int resource) {
  // The book view's window carries the cursor, as it does for its own
  // hold cursors: the page's window inherits it.
  auto* super = dynamic_cast<CView*>(GetSuperView());
  GtkWidget* widget = super && super->GetSysView() ? super->GetSysView() : GetSysView();
  // A widget that is not realized has no window yet; the cursor is then left as it is.
  GdkWindow* window = widget ? gtk_widget_get_window(widget) : nullptr;
  if (!window) return;
  GdkDisplay* display = gdk_window_get_display(window);
  GdkCursor* cursor = nullptr;
  // resource matters only for the kinds drawn by MakeCursor; the named cursors ignore it.
  switch (kind) {
    case 0:
    case 2:
      cursor = gdk_cursor_new_from_name(display, "default");
      break;
    case 5:
      cursor = gdk_cursor_new_from_name(display, "pointer");
      break;
    default:
      cursor = MakeCursor(display, resource);
      break;
  }
  // A cursor theme may lack the name, in which case GDK returns null and the window keeps its
  // cursor.
  if (!cursor) return;
  gdk_window_set_cursor(window, cursor);
  // The window holds its own reference, so ours is released here.
  g_object_unref(cursor);
}

void CpwFlp::SetWidgetCursor(CGPoint point) {
  // A hidden page must not change the cursor. A widget without a native view passes this test.
  if (GetSysView() && !IsVisible()) return;
  CApplication* app = CApplication::getApp();
  if (app ? app->IsMenuOpen() > 0 : lt::gfx::OpenMenuCount() > 0) {
    // While a menu is open the cursor is set to the default once; kind 0 records this, and further
    // moves change nothing. The first move after the menu closes picks a kind again.
    if (m_CursorKind != 0) {
      m_CursorKind = 0;
      ShowCursor(0, 0);
    }
    return;
  }
  const Point at = ToPoint(point);
  bool link = false, pdfLink = false, audio = false, video = false;
  // The walk stops at the topmost item that sets a flag, so at most one flag is true and the order
  // of the tests after the loop does not matter.
  for (POSITION pos = m_ObjList->GetTailPosition(); pos && !(link || pdfLink || audio || video);) {
    auto* item = dynamic_cast<CItem*>(m_ObjList->GetPrev(pos));
    if (!item) continue;
    switch (item->getType()) {
      case CItem::kImage:
      case CItem::kAnnotation:
        // An item under the pointer but without a link leaves the flag false, and the walk goes on
        // beneath it as in MouseClick.
        link = !item->getLinkURL().IsEmpty() && item->hit(at, false);
        break;
      case CItem::kPDF: {
        auto* pdf = dynamic_cast<CPDFItem*>(item);
        int x = 0, y = 0;
        CFAString url;
        pdfLink = PdfLinksAvailable() && MapPointToPDF(pdf, point, x, y) && pdf->OnALink(x, y, url);
        break;
      }
      case CItem::kVideo:
        video = item->hit(at, false);
        break;
      case CItem::kAudio:
        audio = item->hit(at, false);
        break;
      default:
        break;
    }
  }
  if (link) {
    m_CursorKind = 4;
    ShowCursor(4, 141);
  } else if (pdfLink) {
    m_CursorKind = 5;
    ShowCursor(5, 0);
  } else if (audio) {
    m_CursorKind = 1;
    ShowCursor(1, 131);
  } else if (video) {
    m_CursorKind = 2;
    ShowCursor(2, 0);
  } else {
    // The kind is recorded even when no book view is found; the cursor shown then stays as it was.
    m_CursorKind = 3;
    CPage* page = getPage();
    auto* doc = page ? dynamic_cast<CFlipdoc*>(page->getFlipdoc()) : nullptr;
    auto* view = doc ? dynamic_cast<CCustomFlipview*>(doc->getView()) : nullptr;
    // The left page of the view gets the corner turning left, any other the one turning right.
    if (view) ShowCursor(3, view->IsLWidget(this) ? 139 : 140);
  }
}

// ---- menus ----

short CpwFlp::getMenuID(CGPoint point) {
  // The direction does not matter here: any picture holding the point gives the same menu. The
  // point is compared as it comes, in the widget's own coordinates.
  for (POSITION pos = m_ObjList->GetHeadPosition(); pos;) {
    auto* item = dynamic_cast<CItem*>(m_ObjList->GetNext(pos));
    if (item && item->getType() == CItem::kImage && InsideWithEdges(item->getCurrentBound(), point))
      return 301;
  }
  return kMenuID;
}

bool CpwFlp::getImageURLUnderMouse(CGPoint point, CImage** image) {
  CGRect frame{};
  GetFrame(frame);
  // This point still includes the frame's origin, unlike the one getMenuID takes. With the frame
  // at (400, 0) the point (450, 30) becomes (50, 30), which is comparable with the item bounds.
  const CGPoint local{point.x - frame.origin.x, point.y - frame.origin.y};
  for (POSITION pos = m_ObjList->GetHeadPosition(); pos;) {
    auto* item = dynamic_cast<CImageItem*>(m_ObjList->GetNext(pos));
    if (!item || item->getType() != CItem::kImage) continue;
    if (!InsideWithEdges(item->getCurrentBound(), local)) continue;
    // The caller gets the address of the item's picture, not a copy, and must not use it once the
    // item is gone. When no picture is found, image and the remembered URL keep their old values.
    if (image) *image = &item->getImage();
    m_ImageURLUnderMouse = item->getImgURL();
    return true;
  }
  return false;
}

PPx::CFString CpwFlp::PictureUrlUnderMouse(CGPoint point, CImage** image) {
  return getImageURLUnderMouse(point, image) ? PPx::CFString(m_ImageURLUnderMouse)
                                             : PPx::CFString();
}

// ---- events ----

OSStatus CpwFlp::HandleEvent(PPx::SysCarbonEvent& event) {
  if (event.GetKind() == kFlpEndMedia && m_ActiveMMedia) {
    CMMItem* media = m_ActiveMMedia;
    // Cleared before the mask is removed, so an end event arriving during RemoveMask finds no
    // active media and does not remove it twice.
    m_ActiveMMedia = nullptr;
    media->RemoveMask();
  }
  return eventNotHandledErr;
}

// ---- search ----

bool CpwFlp::SearchText(bool* stop, CFAString text, bool caseSensitive, bool wholeWord,
                        CObList& results) {
  // A page without items gets its text boxes and PDF pages built for the search. This must precede
  // taking the list below, which is the one walked.
  if (m_ObjList->IsEmpty()) LoadAnnotationOnly();
  // The walk gives the window turns, in which a new size may rebuild the
  // items: the list walked here and its items stay until the walk is over
  // (CleanWidgetList keeps them aside meanwhile).
  CObList* list = m_ObjList;
  m_Walked.push_back(list);
  bool unsearched = false;
  int boxNumber = 0, pdfNumber = 0;
  for (POSITION pos = list->GetHeadPosition(); pos;) {
    auto* item = dynamic_cast<CItem*>(list->GetNext(pos));
    // The turn comes before the test of stop, so a cancel made during it takes effect before the
    // next item is searched.
    CTimeSlice::YieldWhenDue();
    if (stop && *stop) break;
    if (!item) continue;
    if (item->getType() == CItem::kAnnotation) {
      // Numbers are given out per kind and in markup order: a text box, a PDF item and another
      // text box get 1, 0 and 2.
      if (auto* box = dynamic_cast<CAnnoItem*>(item))
        box->SearchText(stop, ++boxNumber, text, caseSensitive, wholeWord, results);
    } else if (item->getType() == CItem::kPDF) {
      // The result is combined with |= and not ||, so a PDF item is still searched after an
      // earlier one has returned true.
      if (auto* pdf = dynamic_cast<CPDFItem*>(item))
        unsearched |= pdf->SearchText(pdfNumber++, stop, text, caseSensitive, wholeWord, results);
    }
  }
  // Reached after a stop as well, so the entry does not stay behind. Just one entry is removed:
  // another search walking the same list has its own, which keeps the list alive.
  m_Walked.erase(std::find(m_Walked.begin(), m_Walked.end(), list));
  // Must follow the erase, or this list would still count as walked. It may delete the list and
  // its items, so neither is used after this.
  DropSetAside();
  return unsearched;
}
