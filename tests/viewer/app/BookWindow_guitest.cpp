// A book window with a book open: one layout pass per size change, where a
// point over the window lies on the book, and a held page shown again when
// the viewer comes back.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "platform/events/EventQueue.h"
#include "platform/events/EventTarget.h"
#include "tests/support/BookWindowFixture.h"
#include "tests/support/ImageBookArchive.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipAnimator.h"
#include "viewer/flip/FlipForm.h"
#include "viewer/package/OverShoot.h"
#include "viewer/pages/PluginPageFactory.h"
#include "viewer/pagetypes/image/pfImage.h"

namespace {

using lt::test::PumpAppUntil;

class BookWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ImageInitialization(); }
  static void TearDownTestSuite() { UnRegisterPageFactory(); }
  void SetUp() override {
    app = std::make_unique<DocumentApp>();
    std::string path = lt::test::MakeTempDir("books") + "/Pictures.opz";
    lt::test::WriteImageBookArchive(path, "Pictures", 12, 300, 400);
    ASSERT_TRUE(app->DoNewCommand());
    w = TheMainframe();
    ASSERT_TRUE(w);
    w->OpenExistingFile(PPx::CFString::FromUtf8(path), "", "", "", "");
    ASSERT_TRUE(PumpAppUntil([&] { return w->GetCurrentBookUrl().GetUtf8() == path; }));
    view = w->GetFlipView();
    ASSERT_TRUE(PumpAppUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(w->GetSysWindow())); }));
    view->ResetToPage(1);
  }
  void TearDown() override {
    if (w) {
      w->CloseBook(true);
      w->DoWindowClose();
      EXPECT_TRUE(PumpAppUntil([&] { return app->GetDocumentCount() == 0; }));
    }
    app.reset();
  }

  // The one book window.
  static CMainframe* TheMainframe() {
    CMainframe* found = nullptr;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next)
      if (CMainframe* m = CMainframe::FromWindow(GTK_WINDOW(l->data))) found = m;
    g_list_free(tops);
    return found;
  }

  // The frame-relative point of a point in view coordinates.
  CGPoint FromFrame(double x, double y) {
    const CGRect frame = w->GetStructureBounds();
    const Point origin = CFlipForm::ScreenOrigin(view);
    return CGPoint{x + origin.h - frame.origin.x, y + origin.v - frame.origin.y};
  }

  std::unique_ptr<DocumentApp> app;
  CMainframe* w = nullptr;
  CCustomFlipview* view = nullptr;
};

// Growing and shrinking the window each lay the book out once, though both
// the view and the window notice the new size.
TEST_F(BookWindowTest, EachSizeChangeIsLaidOutOnce) {
  int redraws = 0;
  auto id = view->InstallHandler({{kEventClassFlipview, kFlipviewRedraw}},
                                 [&](PPx::EventHandlerCall& next, PPx::SysCarbonEvent& e) {
                                   ++redraws;
                                   return next.CallNext(e);
                                 });
  int width = 0, height = 0;
  gtk_window_get_size(w->GetSysWindow(), &width, &height);
  for (int grow : {+120, -200}) {
    SCOPED_TRACE(grow > 0 ? "grown" : "shrunk");
    // Earlier passes (the first show) are over once the view has its size.
    ASSERT_TRUE(PumpAppUntil([&] { return !view->SizeChangedSinceLayout(); }));
    const int before = view->getLayoutPasses();
    redraws = 0;
    width += grow;
    height += grow / 2;
    gtk_window_resize(w->GetSysWindow(), width, height);
    // The window's own notice comes last: its redraw request.
    ASSERT_TRUE(PumpAppUntil([&] {
      CGRect f{};
      view->GetFrame(f);
      return redraws > 0 && int(f.size.height) <= height && !view->SizeChangedSinceLayout();
    }));
    // Work the view deferred to the loop's idle time has run.
    ASSERT_TRUE(lt::test::PumpAppUntilIdle());
    EXPECT_EQ(view->getLayoutPasses(), before + 1);
  }
  view->RemoveHandler(id);
}

TEST_F(BookWindowTest, MousePositionNamesThePageUnderThePoint) {
  const auto& g = view->getGeometry();
  const Rect l = g.leftPage, r = g.rightPage;
  const double my = (l.top + l.bottom) / 2.0;
  struct Case {
    const char* where;
    CGPoint viewPoint;
    int code;
  } cases[] = {
      {"left page", {(l.left + l.right) / 2.0, my}, 1},
      {"right page", {(r.left + r.right) / 2.0, my}, -1},
      {"right page's far edge", {double(r.right), my}, -1},
      {"beside the book", {r.right + 5.0, my}, 0},
      {"above the book", {(l.left + l.right) / 2.0, l.top - 5.0}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(w->GetCurrentMousePosition(FromFrame(c.viewPoint.x, c.viewPoint.y)), c.code);
  }
  // Points left of or above the view's origin are nowhere, whatever lies there.
  EXPECT_EQ(w->GetCurrentMousePosition(FromFrame(0, my)), 0);
  EXPECT_EQ(w->GetCurrentMousePosition(FromFrame((l.left + l.right) / 2.0, -3)), 0);
}

// A held page whose flip window went away (the viewer lost the focus) is
// shown again when the viewer is active, not while it is in the background.
TEST_F(BookWindowTest, HeldPageComesBackWhenTheViewerIsActive) {
  CFlipAnimator* animator = view->GetAnimator();
  view->getOvershoot()->setEnabled(true);
  CFlipForm* form = view->GetFlipForm();
  w->NotifyApplicationActiveStatus(true);
  EXPECT_FALSE(form->IsVisible()) << "nothing held: nothing shown";

  const auto& g = view->getGeometry();
  PPx::SysCarbonEvent click(kEventClassControl, kEventControlClick);
  click.SetParameter(kEventParamMouseButton, typeMouseButton, std::uint16_t(1));
  CGPoint corner{g.book.right - 2.0, g.book.bottom - 2.0};
  view->MouseClick(click, corner);
  ASSERT_TRUE(animator->IsHoldingFlip());
  ASSERT_TRUE(PumpAppUntil([&] { return form->IsVisible(); }));
  form->Hide();  // as when the window loses the focus

  w->NotifyApplicationActiveStatus(false);
  EXPECT_FALSE(form->IsVisible());
  w->NotifyApplicationActiveStatus(true);
  EXPECT_TRUE(form->IsVisible());
  EXPECT_TRUE(animator->IsHoldingFlip());

  // Let go of the page before the window closes.
  PPx::SysCarbonEvent release(kEventClassControl, kEventControlClick);
  release.SetParameter(kEventParamMouseButton, typeMouseButton, std::uint16_t(2));
  view->MouseClick(release, corner);
  EXPECT_TRUE(PumpAppUntil([&] { return !animator->IsHoldingFlip() && !view->IsFlipping(); }));
}

}  // namespace
