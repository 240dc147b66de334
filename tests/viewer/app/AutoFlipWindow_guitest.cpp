// A book window's keys, mouse-downs and automatic flipping, with real GDK
// events: the space bar and 'i' over the pages, keys that go to a focused
// text field and not to the book, the zoom test behind the
// space bar, automatic flipping started by its command and timed by the
// book view's 'QLMF' events, stopped by any mouse-down, manual direction
// wherever the window is, and the window's smallest size.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/events/Commands.h"
#include "platform/events/EventQueue.h"
#include "platform/events/KeyboardEvents.h"
#include "tests/support/BookWindowFixture.h"
#include "tests/support/GdkInput.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/FlipToPageDialog.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/Toolbar.h"
#include "viewer/core/Application.h"
#include "viewer/flip/AtFpInterface.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/package/Autoflip.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

constexpr int kPages = 12;

using lt::test::PumpAppUntil;

// A book window whose mouse position on the screen the test sets, so that
// tests sharing the display never move its pointer.
class TestMainframe : public CMainframe {
 public:
  CGPoint mouse{-1000, -1000};

 protected:
  CGPoint GetGlobalMouse() override { return mouse; }
};

class AutoFlipWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    app = std::make_unique<DocumentApp>();
    const std::string path = lt::test::MakeTempDir("books") + "/Pictures.opz";
    lt::test::WriteImageBookArchive(path, "Pictures", kPages, 300, 400);
    w = PPx::Window::CreateFromDescription<TestMainframe>("MyDocInfoWindow");
    w->Show();
    w->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
    ASSERT_TRUE(PumpAppUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == path; }));
    ASSERT_TRUE(PumpAppUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(w->GetSysWindow())); }));
    view = w->GetFlipView();
    // Other tests' windows on the shared display take the focus at any
    // moment: the window's deactivation is not what these tests look at.
    g_signal_handlers_block_matched(
        w->GetSysWindow(),
        GSignalMatchType(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_DETAIL | G_SIGNAL_MATCH_DATA),
        g_signal_lookup("notify", G_TYPE_OBJECT), g_quark_from_static_string("is-active"), nullptr,
        nullptr, w);
    // The open's own turn to page 1 comes first.
    ASSERT_TRUE(PumpAppUntil([&] { return !w->IsTimerInstalled(); }));
    ASSERT_TRUE(Settle());
    view->ResetToPage(5);
    ASSERT_TRUE(PumpAppUntil([&] { return !view->SizeChangedSinceLayout(); }));
    // The requests the window sends to the view, swallowed.
    recorder = view->InstallHandler({{kEventClassFlipview, kFlipviewPreviewLeft},
                                     {kEventClassFlipview, kFlipviewPreviewRight},
                                     {kEventClassFlipview, kFlipviewInfoLeft},
                                     {kEventClassFlipview, kFlipviewInfoRight}},
                                    [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) {
                                      sent.push_back(int(e.GetKind()));
                                      return noErr;
                                    });
  }
  void TearDown() override {
    if (w) {
      view->RemoveHandler(recorder);
      Settle();
      w->CloseBook(true);
      delete w;
    }
    app.reset();
  }

  std::string State() {
    CFlipAnimator* a = view->GetAnimator();
    return "flipping " + std::to_string(view->IsFlipping()) + ", holding " +
           std::to_string(a && a->IsHoldingFlip()) + ", pending " +
           std::to_string(lt::event::PendingEvents()) + ", left page " +
           std::to_string(view->getLeftPageNo());
  }
  bool Settle() {
    return PumpAppUntil([&] {
      CFlipAnimator* a = view->GetAnimator();
      return !view->IsFlipping() && (!a || !a->IsHoldingFlip()) && lt::event::PendingEvents() == 0;
    });
  }
  // The screen point of a point in view coordinates.
  CGPoint Screen(double x, double y) {
    const Point origin = CFlipForm::ScreenOrigin(view);
    return CGPoint{x + origin.h, y + origin.v};
  }
  CGPoint OverLeftPage() {
    const Rect& r = view->getGeometry().leftPage;
    return Screen((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
  }
  CGPoint OverRightPage() {
    const Rect& r = view->getGeometry().rightPage;
    return Screen((r.left + r.right) / 2.0, (r.top + r.bottom) / 2.0);
  }
  GtkWidget* Window() { return GTK_WIDGET(w->GetSysWindow()); }
  OSStatus SendMainframe(std::uint32_t kind, int pause = -1) {
    PPx::SysCarbonEvent e(kEventClassMainframe, kind);
    if (pause >= 0) e.SetParameter(kEventParamAutoFlipPause, typeSInt32, std::int32_t(pause));
    return w->SendEvent(e);
  }

  std::unique_ptr<DocumentApp> app;
  TestMainframe* w = nullptr;
  CCustomFlipview* view = nullptr;
  PPx::EventTarget::HandlerId recorder = 0;
  std::vector<int> sent;
};

TEST_F(AutoFlipWindowTest, KeyUpsOverThePagesAskForPreviewsAndInformation) {
  struct Case {
    const char* name;
    int spread;  // the left page shown
    CGPoint mouse;
    guint key;
    bool release;
    std::vector<int> sent;
  } cases[] = {
      {"space over the left page", 5, OverLeftPage(), GDK_KEY_space, true, {kFlipviewPreviewLeft}},
      {"space over the right page",
       5,
       OverRightPage(),
       GDK_KEY_space,
       true,
       {kFlipviewPreviewRight}},
      {"space pressed, not released", 5, OverLeftPage(), GDK_KEY_space, false, {}},
      {"space with the right page missing", 11, OverLeftPage(), GDK_KEY_space, true, {}},
      {"i over the left page", 5, OverLeftPage(), GDK_KEY_i, true, {kFlipviewInfoLeft}},
      {"i over the right page", 5, OverRightPage(), GDK_KEY_i, true, {kFlipviewInfoRight}},
      {"i with the mouse outside the pages", 5, CGPoint{-50, -50}, GDK_KEY_i, true, {}},
      {"I over the left page", 5, OverLeftPage(), GDK_KEY_I, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view->ResetToPage(c.spread);
    w->mouse = c.mouse;
    sent.clear();
    if (c.release)
      lt::test::ReleaseKey(Window(), c.key);
    else
      lt::test::PressKey(Window(), c.key);
    EXPECT_EQ(sent, c.sent);
  }
  // Key-ups that ask for nothing are still taken.
  w->mouse = CGPoint{-50, -50};
  PPx::SysCarbonEvent up(kEventClassKeyboard, kEventRawKeyUp);
  up.SetParameter(kEventParamKeyMacCharCodes, typeChar, 'i');
  EXPECT_EQ(w->SendEvent(up), noErr);
}

TEST_F(AutoFlipWindowTest, HtmlPagesZoomOnlyWithAPreview) {
  IContent *left = nullptr, *right = nullptr;
  view->GetFacePageContents(left, right);
  auto* page = dynamic_cast<CContentUrl*>(left);
  auto* attributes = left ? dynamic_cast<CContentAttributes*>(left->Attribute()) : nullptr;
  ASSERT_TRUE(page && attributes);
  struct Case {
    const char *url, *preview;
    bool zoomable;
  } cases[] = {
      {"images/p5.jpg", "", true},       {"pages/p5.html", "", false}, {"pages/p5.htm", "", false},
      {"pages/p5.html", "p5.jpg", true}, {"pages/P5.HTML", "", true},  // the comparison is exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    page->setUrl(PPx::CFString(c.url));
    attributes->setPreview(PPx::CFString(c.preview));
    bool l = false, r = false;
    view->CheckPageZoomingAvaliability(l, r);
    EXPECT_EQ(l, c.zoomable);
    EXPECT_TRUE(r);
  }
  // A page that cannot be zoomed asks for no preview from the keyboard.
  page->setUrl(PPx::CFString("pages/p5.html"));
  attributes->setPreview(PPx::CFString(""));
  w->mouse = OverLeftPage();
  sent.clear();
  lt::test::ReleaseKey(Window(), GDK_KEY_space);
  EXPECT_TRUE(sent.empty());
}

// The command starts automatic flipping with a turn at once; the book view's
// pauses re-arm the timer, a pause of 0 turns at once, kind 4 stops it.
TEST_F(AutoFlipWindowTest, CommandStartsItAndTheWindowEventsTimeIt) {
  EXPECT_EQ(PPx::EventUtils::SendCommandID(FourCC("AtFp"), w), noErr);
  EXPECT_TRUE(w->IsAutoFlipStarted());
  EXPECT_TRUE(view->m_bAutoFlipRunning);
  CAutoFlipProc* proc = w->GetAutoFlip()->GetProcess();
  ASSERT_TRUE(proc);
  // From the spread 5/6 forwards: the first turn shows 7/8.
  ASSERT_TRUE(PumpAppUntil([&] { return view->getLeftPageNo() == 7; }));
  ASSERT_TRUE(Settle());

  EXPECT_EQ(SendMainframe(kMainframeAutoFlipPause, 2500), eventNotHandledErr);
  EXPECT_EQ(proc->GetInterval(), 2500);
  EXPECT_TRUE(proc->IsInstalled());
  SendMainframe(kMainframeAutoFlipPause, 0);
  EXPECT_FALSE(proc->IsInstalled());
  EXPECT_TRUE(PumpAppUntil([&] { return view->getLeftPageNo() == 9; })) << "turned at once";
  ASSERT_TRUE(Settle());
  // The landed turn posted its pause (the book's 3000 ms): the timer waits.
  EXPECT_TRUE(proc->IsInstalled());
  SendMainframe(kMainframeAutoFlipTrigger);
  EXPECT_TRUE(PumpAppUntil([&] { return view->getLeftPageNo() == 11; }));
  ASSERT_TRUE(Settle());

  SendMainframe(kEventMainframeStopAutoFlip);
  EXPECT_FALSE(w->IsAutoFlipStarted());
  EXPECT_FALSE(view->m_bAutoFlipRunning);
  EXPECT_EQ(w->GetAutoFlip()->GetProcess(), nullptr);
  SendMainframe(kMainframeAutoFlipPlay);  // nothing runs: nothing to start
  EXPECT_EQ(w->GetAutoFlip()->GetProcess(), nullptr);
}

// A press anywhere in the window, also one the book view takes, stops it.
TEST_F(AutoFlipWindowTest, AnyMouseDownStopsIt) {
  for (bool onBook : {false, true}) {
    SCOPED_TRACE(onBook ? "on the book" : "beside the book");
    ASSERT_TRUE(Settle());
    w->OnAutoFlip();
    ASSERT_TRUE(Settle());
    ASSERT_TRUE(w->IsAutoFlipStarted());
    const Rect& book = view->getGeometry().book;
    const Rect& page = view->getGeometry().rightPage;
    GdkWindow* target = gtk_widget_get_window(view->GetSysView());
    if (onBook)
      lt::test::ClickWindow(target, (page.left + page.right) / 2, (page.top + page.bottom) / 2);
    else
      lt::test::ClickWindow(target, book.left > 4 ? 2 : book.right + 2, book.bottom - 2);
    EXPECT_FALSE(w->IsAutoFlipStarted());
    EXPECT_EQ(w->GetAutoFlip()->GetProcess(), nullptr);
  }
}

// Manual direction turns towards the side of the last click, wherever the
// window is on the screen. Each turn here is asked right after the last one
// ended, while the animation thread has not yet gone to sleep.
TEST_F(AutoFlipWindowTest, ManualDirectionFollowsTheLastClickAnywhere) {
  view->GetFlipdoc()->getBookAttribute()->m_pAutoflip->setFlipDirection(PPx::CFString("manual"));
  GtkWindow* window = w->GetSysWindow();
  gtk_window_resize(window, 800, 560);
  for (int x : {0, 420}) {
    SCOPED_TRACE(x);
    gtk_window_move(window, x, 0);
    ASSERT_TRUE(PumpAppUntil([&] {
      int ox = 0, oy = 0;
      gdk_window_get_origin(gtk_widget_get_window(Window()), &ox, &oy);
      return ox == x && !view->SizeChangedSinceLayout();
    }));
    view->ResetToPage(5);
    GdkWindow* target = gtk_widget_get_window(view->GetSysView());
    for (bool right : {true, false}) {
      SCOPED_TRACE(right ? "right" : "left");
      const Rect& page = right ? view->getGeometry().rightPage : view->getGeometry().leftPage;
      const int before = view->getLeftPageNo();
      // The click turns a page itself.
      lt::test::ClickWindow(target, (page.left + page.right) / 2, (page.top + page.bottom) / 2);
      ASSERT_TRUE(Settle()) << State();
      ASSERT_EQ(view->getLeftPageNo(), before + (right ? 2 : -2));
      // The first automatic turn goes the same way.
      w->OnAutoFlip();
      ASSERT_TRUE(Settle());
      EXPECT_EQ(view->getLeftPageNo(), before + (right ? 4 : -4));
      w->OnAutoFlipStop();
    }
  }
}

// The window's text fields: the address box, the search box and the Go to
// Page dialog's number field (opened by its key equivalent from the address
// box). Keys typed into a field edit it as GTK does and ask nothing of the
// book; with the book view focused (as after an open) the same keys act on
// the book.
TEST_F(AutoFlipWindowTest, KeysGoToTheFocusedTextFieldAndOtherwiseToTheBook) {
  EXPECT_EQ(gtk_window_get_focus(w->GetSysWindow()), view->GetSysView())
      << "an opened book has the keyboard focus";
  // The mouse over the left page: space and 'i' would ask for its preview
  // and its information.
  w->mouse = OverLeftPage();
  auto turns = view->InstallHandler({{kEventClassFlipview, kFlipviewTurnRight},
                                     {kEventClassFlipview, kFlipviewTurnLeft},
                                     {kEventClassFlipview, kFlipviewBack},
                                     {kEventClassFlipview, kFlipviewFrontCover},
                                     {kEventClassFlipview, kFlipviewBackCover}},
                                    [this](PPx::EventHandlerCall& call, PPx::SysCarbonEvent& e) {
                                      sent.push_back(int(e.GetKind()));
                                      call.EndHere();
                                      return noErr;
                                    });
  // Each field holds "2026" with the caret after "20".
  struct Key {
    guint keyval;
    const char* text;  // the field's text after the key
    int caret;
    std::vector<int> book;  // what the key asks of the book view when it has the focus
  } keys[] = {
      {GDK_KEY_End, "2026", 4, {kFlipviewBackCover}},
      {GDK_KEY_Home, "2026", 0, {kFlipviewFrontCover}},
      {GDK_KEY_BackSpace, "226", 1, {kFlipviewBack}},
      {GDK_KEY_Left, "2026", 1, {kFlipviewTurnLeft}},
      {GDK_KEY_Right, "2026", 3, {kFlipviewTurnRight}},
      {GDK_KEY_Page_Down, "2026", 2, {kFlipviewTurnRight}},
      {GDK_KEY_space, "20 26", 3, {kFlipviewPreviewLeft}},
      {GDK_KEY_i, "20i26", 3, {kFlipviewInfoLeft}},
  };
  GtkWidget* address = GTK_WIDGET(GetToolbarEntry(
      FindToolbarItem(GetWindowToolbar(w->GetSysWindow()), ToolbarItemId("addrbox"))));
  GtkWidget* search = GTK_WIDGET(GetToolbarEntry(
      FindToolbarItem(GetWindowToolbar(w->GetSysWindow()), ToolbarItemId("findbox"))));
  ASSERT_TRUE(address && search);
  auto typeInto = [&](GtkWidget* field, bool digitsOnly) {
    GtkWidget* window = gtk_widget_get_toplevel(field);
    for (const Key& k : keys) {
      SCOPED_TRACE(gdk_keyval_name(k.keyval));
      gtk_widget_grab_focus(field);
      gtk_entry_set_text(GTK_ENTRY(field), "2026");
      gtk_editable_set_position(GTK_EDITABLE(field), 2);
      sent.clear();
      lt::test::TypeKey(window, k.keyval);
      ASSERT_TRUE(Settle());
      EXPECT_TRUE(sent.empty()) << "the book was asked " << sent.size() << " times";
      EXPECT_EQ(view->getLeftPageNo(), 5);
      // The number field refuses what is not a digit.
      const bool refused = digitsOnly && (k.keyval == GDK_KEY_space || k.keyval == GDK_KEY_i);
      EXPECT_EQ(gtk_entry_get_text(GTK_ENTRY(field)), std::string(refused ? "2026" : k.text));
      EXPECT_EQ(gtk_editable_get_position(GTK_EDITABLE(field)), refused ? 2 : k.caret);
    }
  };
  {
    SCOPED_TRACE("the address box");
    typeInto(address, false);
  }
  {
    SCOPED_TRACE("the search box");
    typeInto(search, false);
  }
  {
    SCOPED_TRACE("the Go to Page dialog");
    // Its key equivalent works from a text field.
    gtk_widget_grab_focus(address);
    lt::test::TypeKey(Window(), GDK_KEY_g, GDK_CONTROL_MASK);
    CFlipToPageDialog* dialog = CFlipToPageDialog::GetCurrent();
    ASSERT_TRUE(dialog && dialog->IsOpen()) << "Ctrl+G from the address box";
    ASSERT_TRUE(PumpAppUntil([&] { return gtk_widget_get_mapped(dialog->GetWindow()); }));
    typeInto(dialog->GetField(), true);
    CFlipToPageDialog::ResetFlipToPageDialog();
  }
  {
    SCOPED_TRACE("the book view");
    for (const Key& k : keys) {
      SCOPED_TRACE(gdk_keyval_name(k.keyval));
      gtk_widget_grab_focus(view->GetSysView());
      sent.clear();
      lt::test::TypeKey(Window(), k.keyval);
      EXPECT_EQ(sent, k.book);
      EXPECT_EQ(gtk_window_get_focus(w->GetSysWindow()), view->GetSysView())
          << "the key kept the focus in the book";
    }
  }
  view->RemoveHandler(turns);
}

TEST_F(AutoFlipWindowTest, WindowIsNeverSmallerThan360By270) {
  GtkWindow* window = w->GetSysWindow();
  gtk_window_resize(window, 100, 80);
  int width = 0, height = 0;
  ASSERT_TRUE(PumpAppUntil([&] {
    gtk_window_get_size(window, &width, &height);
    return width < 700;
  }));
  EXPECT_EQ(width, CMainframe::kMinWidth);
  EXPECT_EQ(height, CMainframe::kMinHeight);
}

}  // namespace
