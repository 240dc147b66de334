// The book window's keyboard and mouse: key-ups turned into 'QLLT' requests
// to the book view, where the pointer is over the book, mouse-downs that stop
// automatic flipping, and automatic flipping's start, stop and timing.
#include <gdk/gdkkeysyms.h>

#include "platform/WindowSupport.h"
#include "platform/events/KeyboardEvents.h"
#include "platform/events/MouseEvents.h"
#include "platform/ui/Window.h"
#include "platform/ui/WindowLayer.h"
#include "viewer/app/Mainframe.h"
#include "viewer/flip/AtFpInterface.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/markup/MediaMask.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/pages/App.h"

namespace {

constexpr char kRightArrowChar = 0x1D;
constexpr char kLeftArrowChar = 0x1C;
constexpr char kFunctionKeyChar = 0x10;
constexpr char kSpaceChar = 0x20;
constexpr char kInfoChar = 'i';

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

gboolean OnKeyRelease(GtkWidget* window, GdkEventKey* key, gpointer self) {
  // A key typed into a text field is the field's alone.
  if (lt::gfx::FocusIsTextField(GTK_WINDOW(window))) return FALSE;
  PPx::SysCarbonEvent e(kEventClassKeyboard, kEventRawKeyUp);
  e.SetParameter(kEventParamKeyMacCharCodes, typeChar, CharCodeOf(key->keyval));
  e.SetParameter(kEventParamKeyCode, typeUInt32, std::uint32_t(key->hardware_keycode));
  static_cast<CMainframe*>(self)->SendEvent(e);
  return FALSE;
}

// The book view acts on the arrows at their release: their presses are taken
// here, so that GTK does not move the keyboard focus out of the book with
// them.
gboolean OnBookKeyPress(GtkWidget*, GdkEventKey* key, gpointer) {
  constexpr guint kCommandModifiers =
      GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_HYPER_MASK | GDK_META_MASK;
  if (key->state & kCommandModifiers) return FALSE;
  const char c = CharCodeOf(key->keyval);
  return c == kRightArrowChar || c == kLeftArrowChar || c == 0x1E || c == 0x1F;
}

// A click into the book gives it the keyboard focus back from a text field,
// unless it lands on a widget of a page that takes the focus itself.
void FocusBookOnPress(const GdkEvent* press, GtkWidget* book) {
  GtkWidget* under = gtk_get_event_widget(const_cast<GdkEvent*>(press));
  if (!book || !under || (under != book && !gtk_widget_is_ancestor(under, book))) return;
  if (under != book && gtk_widget_get_can_focus(under)) return;
  if (!gtk_widget_has_focus(book)) gtk_widget_grab_focus(book);
}

void OnPressed(GtkGestureMultiPress* gesture, gint, gdouble, gdouble, gpointer self) {
  const GdkEvent* press = gtk_gesture_get_last_event(
      GTK_GESTURE(gesture), gtk_gesture_get_last_updated_sequence(GTK_GESTURE(gesture)));
  gdouble x = 0, y = 0;
  if (!press || !gdk_event_get_root_coords(press, &x, &y)) return;
  auto* main = static_cast<CMainframe*>(self);
  if (CCustomFlipview* view = main->GetFlipView()) FocusBookOnPress(press, view->GetSysView());
  const CGPoint point{x, y};
  PPx::SysCarbonEvent down(kEventClassMouse, kEventMouseDown);
  down.SetParameter(kEventParamMouseLocation, typeHIPoint, point);
  down.SetParameter(
      kEventParamMouseButton, typeMouseButton,
      std::uint16_t(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))));
  // A press the window takes goes no further.
  if (main->DoMouseDown(down, point) == noErr)
    gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_CLAIMED);
}

}  // namespace

void CMainframe::InstallMouseHandling() {
  WindowRef window = GetSysWindow();
  if (!window || m_MouseDown) return;
  // Seen in the capture phase, before the widget under the pointer (the
  // book view takes its clicks), for every button.
  m_MouseDown = gtk_gesture_multi_press_new(GTK_WIDGET(window));
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(m_MouseDown), 0);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(m_MouseDown), GTK_PHASE_CAPTURE);
  g_signal_connect(m_MouseDown, "pressed", G_CALLBACK(OnPressed), this);
}

OSStatus CMainframe::DoMouseDown(PPx::SysCarbonEvent&, const CGPoint&) {
  OnAutoFlipStop();
  // The window manager owns the frame here: the grow box, the collapse and
  // close boxes and the title bar are its own, the smallest size is given
  // by geometry hints (FinishInit), and a press inside the window is the
  // widget's under it.
  return eventNotHandledErr;
}

CGPoint CMainframe::GetGlobalMouse() {
  int x = 0, y = 0;
  if (!lt::gfx::GetPointerOnScreen(&x, &y)) return CGPoint{-1e6, -1e6};
  return CGPoint{double(x), double(y)};
}

void CMainframe::InstallKeyHandling() {
  m_Handlers.push_back(InstallHandler(
      {{kEventClassKeyboard, kEventRawKeyUp}},
      [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) { return HandleKeyboardEvent(e); }));
  if (WindowRef window = GetSysWindow())
    g_signal_connect(window, "key-release-event", G_CALLBACK(OnKeyRelease), this);
  // The book view takes the keyboard focus, so that its keys reach it.
  if (GtkWidget* book = m_FlipView ? m_FlipView->GetSysView() : nullptr) {
    gtk_widget_set_can_focus(book, TRUE);
    g_signal_connect(book, "key-press-event", G_CALLBACK(OnBookKeyPress), nullptr);
  }
}

void CMainframe::FocusBookView() {
  WindowRef window = GetSysWindow();
  GtkWidget* book = m_FlipView ? m_FlipView->GetSysView() : nullptr;
  if (!window || !book || !gtk_widget_get_can_focus(book)) return;
  // During the start-up hold the window's first focus waits, and is then
  // given to the book (HoldFirstFocus).
  CApp* app = CApp::getApp();
  if (app && app->InStartupHold() && !gtk_window_get_focus(window)) return;
  gtk_widget_grab_focus(book);
}

OSStatus CMainframe::HandleKeyboardEvent(PPx::SysCarbonEvent& event) {
  if (event.GetClass() != kEventClassKeyboard || event.GetKind() != kEventRawKeyUp) return noErr;
  // While a sound or movie plays under its mask, the mask holds the keys:
  // the book does not turn or zoom under it.
  if (CMediaMask::PauseCount(GetSysWindow()) > 0) return noErr;
  char c = 0;
  event.GetParameter(kEventParamKeyMacCharCodes, typeChar, c);
  // Where the mouse is over the book, from the window frame's corner.
  const CGRect frame = GetStructureBounds();
  const CGPoint mouse = GetGlobalMouse();
  const int location =
      GetCurrentMousePosition(CGPoint{mouse.x - frame.origin.x, mouse.y - frame.origin.y});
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
    case kSpaceChar:
      // A preview of the page under the mouse, with both pages shown.
      if (m_FlipView && m_FlipView->IsLPagePresent() && m_FlipView->IsRPagePresent()) {
        bool left = false, right = false;
        m_FlipView->CheckPageZoomingAvaliability(left, right);
        if (location == 1 && left)
          kind = kFlipviewPreviewLeft;
        else if (location == -1 && right)
          kind = kFlipviewPreviewRight;
      }
      break;
    case kInfoChar:
      if (location == 1)
        kind = kFlipviewInfoLeft;
      else if (location == -1)
        kind = kFlipviewInfoRight;
      break;
    default:
      break;
  }
  if (!kind || !m_FlipView) return noErr;
  return SendAnEvent(kEventClassFlipview, kind, m_FlipView) ? noErr : eventNotHandledErr;
}

void CMainframe::OnAutoFlip() {
  if (!m_FlipView || !m_AutoFlip) return;
  m_AutoFlipStarted = true;
  m_FlipView->m_bAutoFlipRunning = true;
  m_AutoFlip->ExecAutoFlip(m_FlipView, m_Opf ? m_Opf->getFlipdoc() : nullptr, 0,
                           m_FlipView->getNumberOfPages() - 1, m_FlipView->getCurrentPageNo());
}

void CMainframe::HandleAutoFlipEvent(PPx::SysCarbonEvent& event) {
  switch (event.GetKind()) {
    case kMainframeAutoFlipPlay:
      if (m_AutoFlip) m_AutoFlip->Play();
      break;
    case kEventMainframeStopAutoFlip:
      OnAutoFlipStop();
      break;
    case kMainframeAutoFlipTrigger:
      if (m_AutoFlip) m_AutoFlip->Trigger();
      break;
    case kMainframeAutoFlipPause: {
      std::int32_t pause = 0;
      if (!m_AutoFlip || event.GetParameter(kEventParamAutoFlipPause, typeSInt32, pause) != noErr)
        break;
      if (pause > 0) {
        m_AutoFlip->SetInterval(pause);
        m_AutoFlip->Play();
      } else if (pause == 0) {
        // The turn waits for the page audio when it plays.
        m_AutoFlip->Stop();
        if (!WaitForPageAudioEnd()) m_AutoFlip->Trigger();
      }
      break;
    }
    default:
      break;
  }
}

void CMainframe::OnAutoFlipStop() {
  if (!m_AutoFlipStarted) return;
  if (m_AutoFlip) m_AutoFlip->StopAutoFlip();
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
