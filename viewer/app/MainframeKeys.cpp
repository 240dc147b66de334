// The book window's keyboard: key-ups turned into 'QLLT' requests to the book
// view, where the pointer is over the book, and stopping automatic flipping.
#include <gdk/gdkkeysyms.h>

#include "platform/events/KeyboardEvents.h"
#include "platform/ui/Window.h"
#include "viewer/app/Mainframe.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/flip/FlipGL.h"

namespace {

constexpr char kRightArrowChar = 0x1D;
constexpr char kLeftArrowChar = 0x1C;
constexpr char kFunctionKeyChar = 0x10;

// The character code a key carries: arrows and function keys as their
// control characters, plain ASCII as itself, 0 for anything else.
char CharCodeOf(guint keyval) {
  switch (keyval) {
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      return kRightArrowChar;
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      return kLeftArrowChar;
    case GDK_KEY_Up:
    case GDK_KEY_KP_Up:
      return 0x1E;
    case GDK_KEY_Down:
    case GDK_KEY_KP_Down:
      return 0x1F;
    default:
      break;
  }
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F35) return kFunctionKeyChar;
  guint32 u = gdk_keyval_to_unicode(keyval);
  return u > 0 && u < 128 ? static_cast<char>(u) : 0;
}

gboolean OnKeyRelease(GtkWidget*, GdkEventKey* key, gpointer self) {
  PPx::SysCarbonEvent e(kEventClassKeyboard, kEventRawKeyUp);
  e.SetParameter(kEventParamKeyMacCharCodes, typeChar, CharCodeOf(key->keyval));
  e.SetParameter(kEventParamKeyCode, typeUInt32, std::uint32_t(key->hardware_keycode));
  static_cast<CMainframe*>(self)->SendEvent(e);
  return FALSE;
}

}  // namespace

void CMainframe::InstallKeyHandling() {
  m_Handlers.push_back(InstallHandler(
      {{kEventClassKeyboard, kEventRawKeyUp}},
      [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) { return HandleKeyboardEvent(e); }));
  if (WindowRef window = GetSysWindow())
    g_signal_connect(window, "key-release-event", G_CALLBACK(OnKeyRelease), this);
}

OSStatus CMainframe::HandleKeyboardEvent(PPx::SysCarbonEvent& event) {
  if (event.GetClass() != kEventClassKeyboard || event.GetKind() != kEventRawKeyUp) return noErr;
  char c = 0;
  event.GetParameter(kEventParamKeyMacCharCodes, typeChar, c);
  std::uint32_t kind = 0;
  switch (c) {
    case kRightArrowChar:
      kind = kFlipviewTurnRight;
      break;
    case kLeftArrowChar:
      kind = kFlipviewTurnLeft;
      break;
    case kFunctionKeyChar:
      kind = kFlipviewRefresh;
      break;
    // The space bar's previews and 'i''s page information come with the
    // view's preview and information operations.
    default:
      break;
  }
  if (!kind || !m_FlipView) return noErr;
  PPx::SysCarbonEvent request(kEventClassFlipview, kind);
  OSStatus status = m_FlipView->SendEvent(request);
  return status == noErr ? noErr : eventNotHandledErr;
}

void CMainframe::OnAutoFlipStop() {
  if (!m_AutoFlipStarted) return;
  // The automatic flipper stops here once it exists.
  m_AutoFlipStarted = false;
  if (m_FlipView) {
    m_FlipView->m_bAutoFlipRunning = false;
    if (CMenubarMask* mask = m_FlipView->GetMenubarMask()) mask->TryToHide();
  }
}

int CMainframe::GetCurrentMousePosition(CGPoint point) {
  if (!m_FlipView) return 0;
  const CGRect frame = GetStructureBounds();
  const Point origin = CFlipForm::ScreenOrigin(m_FlipView);
  return m_FlipView->LocationCode(
      CGPoint{point.x + frame.origin.x - origin.h, point.y + frame.origin.y - origin.v});
}
