// CMainframe: structure, life cycle, window events, the start timer and the
// 'QLMF' events the window takes so far (opening a book, kinds 1 and 2).
#include "viewer/app/Mainframe.h"

#include <algorithm>

#include "platform/PPxException.h"
#include "platform/WindowSupport.h"
#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "viewer/app/CustomBtnWin.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/FlipToPageDialog.h"
#include "viewer/app/Leafmeter.h"
#include "viewer/app/Menubar.h"
#include "viewer/app/MyDocument.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/View.h"
#include "viewer/flip/AtFpInterface.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/ContentProvider.h"
#include "viewer/pages/ContentUrl.h"

namespace {

// The child of a bin widget, or null.
GtkWidget* Child(GtkWidget* w) {
  return w && GTK_IS_BIN(w) ? gtk_bin_get_child(GTK_BIN(w)) : nullptr;
}

}  // namespace

CMainframe::CMainframe() = default;

CMainframe::~CMainframe() {
  StopTimer();
  // No automatic turn may reach the view once it starts going.
  m_AutoFlip.reset();
  if (m_MouseDown) g_object_unref(m_MouseDown);
  if (m_ResizeDone) g_source_remove(m_ResizeDone);
  if (m_Deactivating) g_source_remove(m_Deactivating);
  for (auto id : m_Handlers) RemoveHandler(id);
  if (m_CmdFilter) RemoveHandler(*m_CmdFilter);
  StopAudio();
  if (m_FlipView) {
    // The view lets go of the animator before the animator goes.
    CGRect frame{};
    m_FlipView->GetFrame(frame);
    m_FlipView->CStageCtrl::CreateCtrl(nullptr, frame);
  }
  delete m_Animator;
  m_Animator = nullptr;
  if (m_Opf && m_ContentProvider) m_Opf->CPL_ReleasingContents(m_ContentProvider);
  delete m_FlipView;  // releases its hold on the book document
  m_FlipView = nullptr;
  if (m_Opf) {
    m_Opf->setContentProvider(nullptr);
    m_Opf->Release();
    m_Opf = nullptr;
  }
  delete m_ContentProvider;
  m_ContentProvider = nullptr;
  // A book never closed still ends its statistics report.
  EndStatistics();
  if (m_PageFormat) g_object_unref(m_PageFormat);
  m_PageFormat = nullptr;
  if (m_PrintSettings) g_object_unref(m_PrintSettings);
  m_PrintSettings = nullptr;
  delete m_FloatingToolbar;
  m_FloatingToolbar = nullptr;
  if (WindowRef w = GetSysWindow()) lt::gfx::SetWindowEventTarget(w, nullptr);
}

GtkWidget* CMainframe::GetMenubar() const {
  BuildMenubarMenus(m_Menubar);
  return m_Menubar;
}

CMainframe* CMainframe::FromWindow(WindowRef window) {
  return dynamic_cast<CMainframe*>(PPx::Window::GetWindowObject(window));
}

void CMainframe::FinishInit() {
  WindowRef window = GetSysWindow();
  lt::gfx::SetWindowEventTarget(window, this);
  SetParent(&PPx::GetApplicationEventTarget());

  // The layout: menu bar on top, the book's widget below it.
  GtkWidget* box = Child(GTK_WIDGET(window));
  GtkWidget* scrolled = nullptr;
  if (box && GTK_IS_BOX(box)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(box));
    if (children) scrolled = GTK_WIDGET(children->data);
    g_list_free(children);
  }
  m_Content = Child(Child(scrolled));
  if (!m_Content || !GTK_IS_FIXED(m_Content))
    throw PPx::Exception("window description MyDocInfoWindow has no book area");
  lt::gfx::SetWindowRootWidget(window, m_Content);
  if ((m_Menubar = MakeMenubar(window, this))) {
    gtk_box_pack_start(GTK_BOX(box), m_Menubar, FALSE, FALSE, 0);
    gtk_box_reorder_child(GTK_BOX(box), m_Menubar, 0);
    g_object_unref(m_Menubar);  // the box holds it
  }
  InstallToolbar(window, kToolbarKindMainframe);
  ResizeWindowToMax();

  // The book view fills the book area and follows its size.
  m_FlipView = new CCustomFlipview;
  m_FlipView->AttachToWindow(window);
  CGRect frame{};
  m_FlipView->GetFrame(frame);
  m_Opf = new CCustomOpf();
  m_Opf->Hold();  // the window's own reference
  m_Animator = new CFlipAnimator;
  m_Animator->SetStageCtrl(m_FlipView);
  m_FlipView->CreateCtrl(m_Animator, frame);
  m_ContentProvider = new CContentProvider(m_Opf->getFlipdoc()->getBookAttribute());
  m_Opf->setContentProvider(m_ContentProvider);
  m_FlipView->setOpf(m_Opf);
  m_AutoFlip = std::make_unique<CAtFpInterface>();
  m_FlipView->Resize(true);

  g_signal_connect(scrolled, "size-allocate",
                   G_CALLBACK(+[](GtkWidget*, GdkRectangle* a, gpointer self) {
                     auto* me = static_cast<CMainframe*>(self);
                     if (a->width == me->m_LastWidth && a->height == me->m_LastHeight) return;
                     bool first = me->m_LastWidth < 0;
                     me->m_LastWidth = a->width;
                     me->m_LastHeight = a->height;
                     if (first) return;  // the shown handler takes the first size
                     if (me->m_ResizeDone) g_source_remove(me->m_ResizeDone);
                     me->m_ResizeDone = g_timeout_add(100, &CMainframe::OnResizeDone, me);
                   }),
                   this);
  g_signal_connect(window, "map", G_CALLBACK(&CMainframe::OnShow), this);
  g_signal_connect(window, "show", G_CALLBACK(&CMainframe::HoldFirstFocus), this);
  // The focus can leave and come straight back within one batch of window
  // system events (a dialog going away, no window manager): the window is
  // deactivated when it is still inactive a moment later.
  g_signal_connect(
      window, "notify::is-active", G_CALLBACK(+[](GObject* w, GParamSpec*, gpointer self) {
        auto* me = static_cast<CMainframe*>(self);
        if (gtk_window_is_active(GTK_WINDOW(w)) || me->m_Deactivating) return;
        me->m_Deactivating = g_timeout_add(kDeactivationDelayMs, &CMainframe::OnDeactivated, me);
      }),
      this);
  // The smallest book window: 360 x 270.
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  InstallMouseHandling();
  InstallHandlers();
  InstallAudioHandling();
  InstallPrintHandling();
  InstallKeyHandling();
  m_PopupLocation = 0;
}

void CMainframe::InstallHandlers() {
  std::vector<EventTypeSpec> kinds;
  for (std::uint32_t k : {kMainframeOpenBook,
                          kMainframeOpenExisting,
                          kMainframeAutoFlipPlay,
                          kEventMainframeStopAutoFlip,
                          kMainframeContentIndex,
                          kMainframePreviewLeft,
                          kMainframePreviewRight,
                          kMainframeTurnLeft,
                          kMainframeTurnRight,
                          kMainframeNothing12,
                          kMainframeFrontCover,
                          kMainframeBackCover,
                          kMainframeBack,
                          kMainframeNothing16,
                          kMainframeBookmarkLeft,
                          kMainframeBookmarkRight,
                          kMainframeFlipSoundSwitch,
                          kMainframeRefresh,
                          kMainframeTextSearch,
                          kMainframeInformationButton,
                          kMainframeMinimize,
                          kMainframeClose,
                          kEventMainframeClickBesidePages,
                          kEventMainframeContextualMenu,
                          kMainframeAutoFlipPause,
                          kMainframeAutoFlipTrigger,
                          kMainframeFind})
    kinds.push_back({kEventClassMainframe, k});
  // A request the window has acted on goes no further, whatever the
  // handler answers: no other target acts on it a second time. (Kind 6's
  // page audio, installed later, is asked before this.)
  m_Handlers.push_back(
      InstallHandler(kinds, [this](PPx::EventHandlerCall& call, PPx::SysCarbonEvent& e) {
        const OSStatus result = HandleEvent(e);
        call.EndHere();
        return result;
      }));
  m_Handlers.push_back(PPx::InstallCommandHandler(
      *this, FourCC("AtFp"), [this](PPx::SysCarbonEvent&) { OnAutoFlip(); }, [] { return true; }));
  // FTPg: the go-to-page dialog for the book's last page number.
  m_Handlers.push_back(PPx::InstallCommandHandler(
      *this, FourCC("FTPg"),
      [this](PPx::SysCarbonEvent&) {
        if (!m_FlipView) return;
        CFlipToPageDialog* dialog = CFlipToPageDialog::GetFlipToPageDialog(
            m_FlipView->GetNumberOfPages() - 1, GetSysWindow());
        dialog->Show();
        dialog->Select();
      },
      [this] { return LeftPresent() || RightPresent(); }));
  InstallToolbarCommand();
  InstallCommands();
}

void CMainframe::SetCmdHandlers(bool on) {
  m_RestrictCommands = on;
  if (!on) {
    if (m_CmdFilter) RemoveHandler(*m_CmdFilter);
    m_CmdFilter.reset();
    return;
  }
  if (m_CmdFilter) RemoveHandler(*m_CmdFilter);
  m_CmdFilter = InstallHandler(
      {{kEventClassCommand, kEventCommandProcess}, {kEventClassCommand, kEventCommandUpdateStatus}},
      [this](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& event) {
        static constexpr OSType kAllowed[] = {FourCC("abou"), FourCC("pref"), FourCC("hide"),
                                              FourCC("hido"), FourCC("shal"), FourCC("quit"),
                                              FourCC("new "), FourCC("bfrt")};
        const OSType command = PPx::GetCommandID(event);
        if (!m_RestrictCommands ||
            std::find(std::begin(kAllowed), std::end(kAllowed), command) != std::end(kAllowed))
          return next.CallNext(event);
        if (event.GetKind() == kEventCommandUpdateStatus)
          if (GtkWidget* item = PPx::GetCommandMenuItem(event))
            gtk_widget_set_sensitive(item, FALSE);
        return noErr;
      });
}

CGRect CMainframe::ContentFrame() const {
  int w = std::max(m_LastWidth, 0), h = std::max(m_LastHeight, 0);
  return CGRectMake(0, 0, w, h);
}

void CMainframe::ResizeWindowToMax() {
  WindowRef window = GetSysWindow();
  GdkRectangle area;
  if (!window || !lt::gfx::GetMainWorkArea(&area)) return;
  // The window manager adds its frame outside the size asked for. A window
  // not yet realized has no frame, and asking GTK for its size then costs
  // three round trips to the X server per question (the work area again).
  int dx = 0, dy = 0;
  if (gtk_widget_get_window(GTK_WIDGET(window))) {
    CGRect outer = GetStructureBounds();
    int w = 0, h = 0;
    gtk_window_get_size(window, &w, &h);
    dx = std::max(0, static_cast<int>(outer.size.width) - w);
    dy = std::max(0, static_cast<int>(outer.size.height) - h);
  }
  gtk_window_move(window, area.x, area.y);
  gtk_window_resize(window, std::max(1, area.width - dx), std::max(1, area.height - dy));
}

void CMainframe::OnShow(GtkWidget*, gpointer self) {
  static_cast<CMainframe*>(self)->DoWindowShown();
}

// GTK gives a window that it shows the focus of its first field (the address
// box). A focused field draws its caret, and the first caret makes GTK read
// the keyboard's layout from the X server: eight round trips in the middle of
// the start's first frame. During the start-up hold that focus is given once
// the window's first frame is on the screen or, while a book opens, once its
// first spread is, and then to the book view when the window shows a book; a
// click into a field before then takes the focus as usual.
void CMainframe::HoldFirstFocus(GtkWidget* widget, gpointer) {
  CApp* app = CApp::getApp();
  GtkWindow* window = GTK_WINDOW(widget);
  GtkWidget* first = gtk_window_get_focus(window);
  if (!app || !app->InStartupHold() || !first) return;
  gtk_window_set_focus(window, nullptr);
  auto unref = [](GObject* o) { g_object_unref(o); };
  std::shared_ptr<GObject> held(G_OBJECT(g_object_ref(widget)), unref);
  std::shared_ptr<GObject> chosen(G_OBJECT(g_object_ref(first)), unref);
  auto give = [held, chosen] {
    auto* w = GTK_WIDGET(held.get());
    auto* field = GTK_WIDGET(chosen.get());
    // Given back unless the window went, or the reader put the focus elsewhere.
    if (!gtk_widget_get_visible(w) || gtk_window_get_focus(GTK_WINDOW(w)) ||
        gtk_widget_get_toplevel(field) != w)
      return;
    CMainframe* main = CMainframe::FromWindow(GTK_WINDOW(w));
    CCustomFlipview* view = main ? main->GetFlipView() : nullptr;
    GtkWidget* book = view ? view->GetSysView() : nullptr;
    if (book && !main->GetCurrentBookUrl().IsEmpty() && gtk_widget_get_can_focus(book))
      gtk_widget_grab_focus(book);
    else
      gtk_widget_grab_focus(field);
  };
  bool waiting = lt::gfx::AfterNextPaint(widget, [held, give] {
    CMainframe* main = CMainframe::FromWindow(GTK_WINDOW(held.get()));
    CApp* current = CApp::getApp();
    if (main && current && current->InStartupHold() && !main->GetRoutedBookUrl().IsEmpty())
      current->AfterStartupHold(give);
    else
      give();
  });
  if (!waiting) give();
}

gboolean CMainframe::OnResizeDone(gpointer self) {
  auto* me = static_cast<CMainframe*>(self);
  me->m_ResizeDone = 0;
  me->DoWindowResizeCompleted();
  return G_SOURCE_REMOVE;
}

gboolean CMainframe::OnDeactivated(gpointer self) {
  auto* me = static_cast<CMainframe*>(self);
  me->m_Deactivating = 0;
  WindowRef window = me->GetSysWindow();
  if (window && !gtk_window_is_active(window)) me->DoWindowDeactivated();
  return G_SOURCE_REMOVE;
}

void CMainframe::PostViewUpdate() {
  if (!m_FlipView || m_CurrentBookUrl.IsEmpty()) return;
  PPx::SysCarbonEvent update(kEventClassFlipview, kFlipviewRedraw);
  update.SetParameter(kEventParamPostTarget, typeEventTargetRef, m_FlipView->GetRef());
  lt::event::PostEvent(update, kEventPriorityStandard);
}

void CMainframe::DoWindowShown() { PostViewUpdate(); }

void CMainframe::DoWindowResizeCompleted() {
  if (!m_FlipView) return;
  // The view grows with the book area by itself; a smaller area is given here.
  m_FlipView->SetFrame(ContentFrame());
  // The view lays out a size it noticed itself only once.
  if (m_FlipView->SizeChangedSinceLayout()) m_FlipView->Resize(true);
  PostViewUpdate();
}

void CMainframe::DoWindowClose() {
  PPx::SysCarbonEvent close(kEventClassWindow, kEventWindowClose);
  close.SetParameter(kEventParamDirectObject, typeWindowRef, GetSysWindow());
  close.SetParameter(kEventParamPostTarget, typeEventTargetRef, GetRef());
  lt::event::PostEvent(close, kEventPriorityStandard);
}

void CMainframe::RestartLoading() {
  if (m_FlipView) m_FlipView->RestartLoading();
}

// ---- the start timer ----

void CMainframe::StartTimer() {
  if (!m_StartTimer.IsInstalled()) m_StartTimer.Install(0.4, 1.0);
}

void CMainframe::StartTimerWhenShown() {
  if (IsTimerInstalled()) return;
  if (m_FlipView)
    m_FlipView->AfterSpreadShown([this] { StartTimer(); });
  else
    StartTimer();
}

void CMainframe::StopTimer() {
  m_StartTimer.Remove();
  if (m_FlipView) m_FlipView->CancelAfterSpreadShown();
}

bool CMainframe::IsTimerInstalled() const {
  return m_StartTimer.IsInstalled() || (m_FlipView && m_FlipView->WaitingForSpreadShown());
}

void CMainframe::DoTimer() {
  StopTimer();  // first: the turn below runs the event loop meanwhile
  if (m_FlipView) m_FlipView->FlipToPage(m_StartPage, -1, false, true);
}

bool CMainframe::IsStandardDirection() const {
  CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
  return !doc || doc->getStandardDirection();
}

// ---- 'QLMF' events ----

bool CMainframe::SendAnEvent(OSType eventClass, std::uint32_t kind, PPx::EventTarget* target) {
  if (!target) return false;
  PPx::SysCarbonEvent event(eventClass, kind);
  return target->SendEvent(event) == noErr;
}

OSStatus CMainframe::HandleEvent(PPx::SysCarbonEvent& event) {
  if (event.GetClass() == kEventClassMainframe) return HandleMainframeEvent(event);
  return eventNotHandledErr;
}

OSStatus CMainframe::HandleMainframeEvent(PPx::SysCarbonEvent& event) {
  auto text = [&event](OSType name) {
    PPx::CFString value;
    event.GetParameter(name, typeCFStringRef, value);
    return value;
  };
  switch (event.GetKind()) {
    case kMainframeOpenBook: {
      PPx::CFString subID = text(kEventParamSubID), userID = text(kEventParamUserID);
      PPx::CFString libraryID = text(kEventParamLibraryID),
                    displayURL = text(kEventParamDisplayURL);
      std::int32_t page = -1;
      m_StartPage = event.GetParameter(kEventParamOpenPage, typeSInt32, page) == noErr ? page : -1;
      PPx::CFString fpat;
      if (event.GetParameter(kEventParamFilePath, typeCFStringRef, fpat) != noErr) return noErr;
      CFAString path = CFAString(fpat).StripWhiteSpace();
      if (!path.IsEmpty() && path[static_cast<unsigned>(path.GetLength() - 1)] == u'\r')
        path = path.Left(static_cast<unsigned>(path.GetLength() - 1));
      PPx::CFString checked = path;
      CheckAddressBarFileName(checked);
      CFAString ext = CFileInfo(CFAString(checked)).GetExtension().Lower();
      if (!ext.IsEmpty() && (ext == "opf" || ext == "opz"))
        OpenExistingFile(checked, subID, libraryID, userID, displayURL);
      else
        ShowMessage(30, checked);
      return noErr;
    }
    case kMainframeOpenExisting: {
      // One open at a time: this one waits for the open under way to end.
      if (DocumentApp* app = DocumentApp::getApp(); app && app->HoldDuringBookOpen(event))
        return noErr;
      // The book a print job draws stays until the job has stopped.
      if (HoldWhilePrinting(event)) return noErr;
      PPx::CFString path;
      if (event.GetParameter(kEventParamFilePath, typeCFStringRef, path) == noErr)
        OpenExistingBook(path, text(kEventParamSubID), text(kEventParamLibraryID),
                         text(kEventParamUserID), text(kEventParamDisplayURL));
      return eventNotHandledErr;
    }
    case kMainframeFind:
      HandleFindRequest(event);
      return noErr;
    case kMainframeAutoFlipPlay:
    case kEventMainframeStopAutoFlip:
    case kMainframeAutoFlipPause:
    case kMainframeAutoFlipTrigger:
      HandleAutoFlipEvent(event);
      return eventNotHandledErr;
    default:
      HandleBarEvent(event);
      return eventNotHandledErr;
  }
}

void CMainframe::ShowMessage(int item, const PPx::CFString& file) {
  MessageDlg(1, GetStringFromResource(2343, item, true), file, "", "", "");
}
