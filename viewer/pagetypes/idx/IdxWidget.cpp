#include "viewer/pagetypes/idx/IdxWidget.h"

#include <gtk/gtk.h>

#include "platform/Menus.h"
#include "platform/WindowSupport.h"
#include "platform/events/ControlEvents.h"
#include "viewer/core/Application.h"
#include "viewer/core/ToolTip.h"
#include "viewer/core/events/HeldWindowCloses.h"
#include "viewer/core/events/MainframeEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/idx/IdxLayout.h"
#include "viewer/pagetypes/idx/IdxObject.h"

namespace {

// Control activation and deactivation of the widget's own view.
constexpr std::uint32_t kEventControlActivate = 9;
constexpr std::uint32_t kEventControlDeactivate = 10;

int g_lastCursor = -1;
// The book view's system view the pointer was last over a generated page in.
GtkWidget* g_cursorTarget = nullptr;

const char* CursorName(int id) {
  switch (id) {
    case kIdxLineCursor:
      return "pointer";
    case kIdxZoomCursor:
      return "zoom-in";
    case kIdxLeftCursor:
      return "w-resize";
    case kIdxRightCursor:
      return "e-resize";
    default:
      return "default";
  }
}

}  // namespace

void SetIdxCursor(int id) {
  g_lastCursor = id;
  GdkWindow* window = g_cursorTarget ? gtk_widget_get_window(g_cursorTarget) : nullptr;
  if (!window) return;
  GdkCursor* cursor = gdk_cursor_new_from_name(gdk_window_get_display(window), CursorName(id));
  if (!cursor) return;
  gdk_window_set_cursor(window, cursor);
  g_object_unref(cursor);
}

int LastIdxCursor() { return g_lastCursor; }

CIdxWidget::CIdxWidget(CObject* page, unsigned char) : CPluginPageWidget(page, 0) {
  auto* p = dynamic_cast<CPage*>(page);
  m_Flipdoc = p ? dynamic_cast<CFlipdoc*>(p->getFlipdoc()) : nullptr;
}

CIdxWidget::~CIdxWidget() {
  if (m_Hovered && m_Hovered->getToolTipShown()) m_Hovered->getToolTip()->Hide();
  m_Hovered = nullptr;
  while (!m_Items.IsEmpty()) delete m_Items.RemoveHead();
}

void CIdxWidget::Initialize(PPx::View* parent, const CGRect& frame, bool visible, bool enabled,
                            std::uint32_t features) {
  CPluginPageWidget::Initialize(parent, frame, visible, enabled, features);
  InstallHandler(
      {{kEventClassControl, kEventControlActivate}, {kEventClassControl, kEventControlDeactivate}},
      [](PPx::EventHandlerCall&, PPx::SysCarbonEvent&) { return OSStatus(noErr); });
}

CIdxObject* CIdxWidget::GetMouseIn(CGPoint point) {
  for (POSITION pos = m_Items.GetHeadPosition(); pos;) {
    auto* item = static_cast<CIdxObject*>(m_Items.GetNext(pos));
    if (!item->getContent()) continue;  // headings are never hit
    CGRect frame{};
    item->GetFrame(frame);
    if (lt::idx::StrictlyInside(frame, point)) return item;
  }
  return nullptr;
}

void CIdxWidget::Unhover() {
  if (!m_Hovered) return;
  if (m_Hovered->getToolTipShown()) {
    m_Hovered->getToolTip()->Hide();
    m_Hovered->setToolTipShown(false);
  }
  m_Hovered->setHiLight(false);
  m_Hovered = nullptr;
}

void CIdxWidget::SetWidgetCursor(CGPoint point) {
  if (!IsVisible()) return;
  if (auto* super = dynamic_cast<CView*>(GetSuperView())) g_cursorTarget = super->GetSysView();
  if (MenuOpen()) {
    SetIdxCursor(kIdxArrowCursor);
    return;
  }
  if (CIdxObject* item = GetMouseIn(point)) {
    const bool changed = item->setSelectedRgn(point);
    if (m_Hovered && m_Hovered != item) {
      Unhover();
      m_Hovered = item;
      item->setHiLight(true);
      RedrawPage();
    } else if (m_Hovered == item) {
      if (changed) RedrawPage();
    } else {
      m_Hovered = item;
      item->setHiLight(true);
      RedrawPage();
    }
    item->MouseMove(point);
    return;
  }
  if (m_Hovered) {
    Unhover();
    RedrawPage();
    SetIdxCursor(kIdxArrowCursor);
    return;
  }
  if (m_Flipdoc && m_Flipdoc->getView())
    SetIdxCursor(IsLeftPage() ? kIdxLeftCursor : kIdxRightCursor);
}

void CIdxWidget::MouseLeave() {
  if (!m_Hovered) return;
  Unhover();
  RedrawPage();
}

void CIdxWidget::MouseClick(PPx::SysCarbonEvent& event, CGPoint& point) {
  CIdxObject* item = GetMouseIn(point);
  IContent* target = nullptr;
  IContent* zoom = nullptr;
  if (item) {
    item->setSelectedRgn(point);
    if (item->getSelectedRgn() == 1) {
      target = item->getContent();
    } else if (item->getSelectedRgn() == 2) {
      // A picture that cannot be zoomed takes the click and keeps its hover.
      if (!CanZoomItem(item)) return;
      zoom = item->getContent();
    }
  }
  // The hover ends with every click, before the book moves (a turn may
  // take this page away), and its tooltip with it: the tag does not hide
  // itself, and a line that kept its shown flag would bring the tag back
  // with another line's text. No redraw: the frame leaves the page with
  // its next drawing.
  Unhover();
  if (!item)
    CPageWidget::MouseClick(event, point);  // the book view's own click, in its coordinates
  else if (target)
    TurnToContent(target);
  else if (zoom)
    ZoomContent(zoom);
}

void CIdxWidget::ZoomContent(IContent* content) {
  auto* view = dynamic_cast<CCustomFlipview*>(GetSuperView());
  CFlipdoc* doc = view ? view->getFlipdoc() : m_Flipdoc;
  if (!doc || !content) return;
  CPage* page = doc->GetPage(doc->GetPageNoOfContent(content));
  if (!page || !page->getContent()) return;
  CPageWidget* widget = page->HoldWidget();
  if (!widget) return;
  // The load and the zoom window turn the main loop while this holds the
  // page (and the load its lock): a window's close, which would delete the
  // book under them, is carried out once they are over. One that comes
  // during the load leaves the zoom window unshown.
  bool closing = false;
  HeldWindowCloses closes([&closing] { closing = true; });
  const unsigned char style = widget->getWidgetStyle();
  widget->setWidgetStyle(CPageWidget::kStyleFastLoad);
  page->LoadWhenPossible();
  SetIdxCursor(kIdxArrowCursor);
  if (closing) {
    widget->setWidgetStyle(style);
    page->ReleaseWidget();
    return;
  }
  WindowRef window = view ? view->GetOwnerWindow() : GetOwnerWindow();
  PPx::EventTarget* events = window ? lt::gfx::GetWindowEventTarget(window) : nullptr;
  auto send = [events](std::uint32_t kind) {
    if (!events) return;
    PPx::SysCarbonEvent e(kEventClassMainframe, kind);
    events->SendEvent(e);
  };
  send(kMainframePauseAudio);
  if (view) view->PreviewThePage(widget);
  send(kMainframeResumeAudio);
  widget->setWidgetStyle(style);
  page->ReleaseWidget();
}

void CIdxWidget::TurnToContent(IContent* content) {
  if (auto* view = dynamic_cast<CCustomFlipview*>(GetSuperView()))
    view->FlipToContent(PPx::CFString(), content, 0);
}

void CIdxWidget::RedrawPage() {
  if (getPage()) RefreshImage();
  if (auto* super = dynamic_cast<CView*>(GetSuperView())) super->Update();
}

bool CIdxWidget::MenuOpen() {
  CApplication* app = CApplication::getApp();
  return app ? app->IsMenuOpen() > 0 : lt::gfx::OpenMenuCount() > 0;
}

bool CIdxWidget::IsLeftPage() {
  auto* view = dynamic_cast<CCustomFlipview*>(GetSuperView());
  return view && view->IsLWidget(this);
}
