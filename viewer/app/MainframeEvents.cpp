// CMainframe: the requests of the book's button bar, the flip overlay and the
// contextual menus ('QLMF' kinds 6, 7 to 18, 22 to 24, 31, 33, 35, 40 and
// 41), the 'QLCB' states the bar is told, and the bookmark list the
// application's bookmark menu shows.
#include <functional>
#include <string>

#include "platform/WindowSupport.h"
#include "platform/app/UriOpener.h"
#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "platform/events/MouseEvents.h"
#include "platform/events/WindowEvents.h"
#include "viewer/app/CustomBtnWin.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookCustomization.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Content.h"

namespace {

// 'QLCB' kinds told to the floating toolbar.
enum : std::uint32_t {
  // These values are the event kinds the toolbar receives, so they are fixed numbers. Kinds 1 to 4
  // and 8 to 13 come as either/or pairs, while 5, 6 and 7 form one three-way state.
  kBarNoLeftPage = 1,
  kBarLeftPage = 2,
  kBarNoRightPage = 3,
  kBarRightPage = 4,
  kBarAtStart = 5,
  kBarBothPages = 6,
  kBarAtEnd = 7,
  kBarCanStepBack = 8,
  kBarNoStepBack = 9,
  kBarFlipSoundOff = 12,
  kBarFlipSoundOn = 13,
};

// Null content, or content without attributes, counts as no centerfold, so callers may pass an
// empty side unchecked.
bool IsCenterfold(IContent* content) {
  IContentAttribute* attributes = content ? content->Attribute() : nullptr;
  return attributes && attributes->getCenterfold();
}

}  // namespace

void CMainframe::SetUriOpener(UriOpener opener) { lt::app::SetUriOpener(std::move(opener)); }

bool CMainframe::IsOpenableInfoUri(const std::string& uri) { return lt::app::IsWebOrMailUri(uri); }

// ---- bookmarks ----

std::vector<PPx::CFString> CMainframe::getAllBookmarkText() {
  // A window without a view, or a hidden one, offers an empty list; the jump below is held to the
  // same condition.
  if (!m_FlipView || !IsVisible()) return {};
  return m_FlipView->getAllBookmarkText();
}

void CMainframe::FliptoBookmarkWithIndex(int index) {
  if (m_FlipView && IsVisible()) m_FlipView->FliptoBookmarkWithIndex(index);
}

// ---- 'QLMF' kinds of the bar, the overlay and the contextual menus ----

void CMainframe::SendToView(std::uint32_t kind) {
  // Without a view the request is dropped silently, so callers need no check of their own.
  if (m_FlipView) SendAnEvent(kEventClassFlipview, kind, m_FlipView);
}

void CMainframe::TellToolbarPages() {
  if (!m_FloatingToolbar || !m_FlipView) return;
  // n stays -1 while both sides hold a page; otherwise it takes the page number of the side that
  // is left. The front cover alone on the right gives 0, the start; a last page 11 alone on the
  // left gives 11, the end. With neither side present, the left number read last decides.
  int n = -1;
  if (m_FlipView->IsLPagePresent()) {
    TellToolbar(kBarLeftPage);
  } else {
    TellToolbar(kBarNoLeftPage);
    n = m_FlipView->getRightPageNo();
  }
  if (m_FlipView->IsRPagePresent()) {
    TellToolbar(kBarRightPage);
  } else {
    TellToolbar(kBarNoRightPage);
    n = m_FlipView->getLeftPageNo();
  }
  TellToolbar(m_FlipView->CanBackStep() ? kBarCanStepBack : kBarNoStepBack);
  TellToolbar(n == 0 ? kBarAtStart : n < 0 ? kBarBothPages : kBarAtEnd);
}

void CMainframe::RecordPopupPoint(CGPoint windowPoint) {
  m_PopupPoint = windowPoint;
  if (!m_FlipView) {
    m_PopupLocation = 0;
    return;
  }
  // From the window's content to the view's coordinates.
  int wx = 0, wy = 0;
  // Both origins are on the screen, so their difference shifts the point. With the content at x
  // 100 and the view at x 120, a click at 50 becomes 30. If the content origin cannot be had, the
  // point stays as it came.
  if (lt::gfx::GetWindowContentOrigin(GetSysWindow(), &wx, &wy)) {
    const Point origin = CFlipForm::ScreenOrigin(m_FlipView);
    m_PopupPoint.x += wx - origin.h;
    m_PopupPoint.y += wy - origin.v;
  }
  const CGPoint p = m_PopupPoint;
  // The sign gives the side, positive for left and negative for right; 1 is a page, 2 a bookmark
  // tab and 0 neither. Pages are tested before tabs, so a point in both counts as the page. The
  // contextual commands read this code later.
  if (m_FlipView->PointInLeftPage(p))
    m_PopupLocation = 1;
  else if (m_FlipView->PointInRightPage(p))
    m_PopupLocation = -1;
  else if (m_FlipView->PointInLeftBookmark(p))
    m_PopupLocation = 2;
  else if (m_FlipView->PointInRightBookmark(p))
    m_PopupLocation = -2;
  else
    m_PopupLocation = 0;
  IContent* left = nullptr;
  IContent* right = nullptr;
  m_FlipView->GetFacePageContents(left, right);
  m_PopupLocation = CenterfoldLocation(m_PopupLocation, left, right);
}

int CMainframe::CenterfoldLocation(int code, IContent* left, IContent* right) {
  // A centerfold shown alone answers for both halves: with only a left one, a click at -1 becomes
  // 1, so commands find content on the side they look at. Tab codes and 0 pass unchanged.
  if (left && !right && IsCenterfold(left) && code == -1) return 1;
  if (right && !left && IsCenterfold(right) && code == 1) return -1;
  return code;
}

void CMainframe::OpenInformationButton() {
  CBookCustomization* custom = GetCurrentBookCustomization(GetSysWindow());
  if (!custom) return;
  // Blanks are stripped first, so an address made only of spaces counts as none and the button
  // does nothing, without an alert.
  const std::string uri = CFAString(custom->getIButtonClick()).StripWhiteSpace().GetUtf8();
  if (uri.empty()) return;
  if (!IsOpenableInfoUri(uri)) {
    // Only web pages and mail are opened from a book's button: a file or
    // script address could start a program.
    g_message("information button address refused: %s", uri.c_str());
    ShowSheetAlert(GetSysWindow(), 1, PPx::CFString("This address cannot be opened."));
    return;
  }
  lt::app::OpenUri(GetSysWindow(), uri);
}

void CMainframe::ForwardClickToToolbar(PPx::SysCarbonEvent& event) {
  CGPoint global{};
  if (!m_FloatingToolbar ||
      event.GetParameter(kEventParamMouseLocation, typeHIPoint, global) != noErr)
    return;
  // The toolbar gets a fresh mouse-down carrying only the location, passed on unconverted.
  PPx::SysCarbonEvent click(kEventClassMouse, kEventMouseDown);
  click.SetParameter(kEventParamMouseLocation, typeHIPoint, global);
  m_FloatingToolbar->SendEvent(click);
}

void CMainframe::HandleBarEvent(PPx::SysCarbonEvent& event) {
  // The book may be null here; only the flip sound switch needs it, and the other requests go on
  // without it.
  CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
  CBookAttributes* book = doc ? doc->getBookAttribute() : nullptr;
  switch (event.GetKind()) {
    case kMainframeContentIndex:
      TellToolbarPages();
      return;
    case kMainframePreviewLeft:
    case kMainframePreviewRight: {
      // The audio state is remembered before the request, so that only sound paused here is
      // resumed.
      const bool paused = HasAudio();
      if (paused) PauseAudio();
      SendToView(event.GetKind() == kMainframePreviewLeft ? kFlipviewPreviewLeft
                                                          : kFlipviewPreviewRight);
      if (paused) ResumeAudio();
      return;
    }
    case kMainframeTurnLeft:
      SendToView(kFlipviewTurnLeft);
      return;
    case kMainframeTurnRight:
      SendToView(kFlipviewTurnRight);
      return;
    case kMainframeFrontCover:
      SendToView(kFlipviewFrontCover);
      return;
    case kMainframeBackCover:
      SendToView(kFlipviewBackCover);
      return;
    case kMainframeBack:
      SendToView(kFlipviewBack);
      return;
    case kMainframeBookmarkLeft:
    case kMainframeBookmarkRight:
      if (m_FlipView) m_FlipView->AddPagemark(event.GetKind() == kMainframeBookmarkLeft);
      return;
    case kMainframeFlipSoundSwitch:
      if (!book) return;
      // The setting lives in the book's attributes, which the Pefs menu command also flips; the
      // bar is told the new state, not the old one.
      book->m_FlippingSound = !book->m_FlippingSound;
      TellToolbar(book->m_FlippingSound ? kBarFlipSoundOn : kBarFlipSoundOff);
      return;
    case kMainframeRefresh:
      SendToView(kFlipviewRefresh);
      return;
    case kMainframeTextSearch:
      // Search is posted as a command, so the button and the menu item share the one action
      // installed for TSrc.
      PPx::EventUtils::PostCommandID(FourCC("TSrc"), kEventPriorityStandard, this);
      return;
    case kMainframeInformationButton:
      OpenInformationButton();
      return;
    case kMainframeMinimize:
      gtk_window_iconify(GetSysWindow());
      if (m_FloatingToolbar) m_FloatingToolbar->Hide();
      return;
    case kMainframeClose:
      // Closing may end this object's life, so nothing of it is touched after the call.
      DoWindowClose();
      return;
    case kEventMainframeClickBesidePages:
      ForwardClickToToolbar(event);
      return;
    case kEventMainframeContextualMenu: {
      CGPoint point{};
      // This only records the place, for the menu commands to use. An event without a point leaves
      // the earlier place in force.
      if (event.GetParameter(kEventParamMouseLocation, typeHIPoint, point) == noErr)
        RecordPopupPoint(point);
      return;
    }
    default:  // 12 and 16: nothing
      return;
  }
}
