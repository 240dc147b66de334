// The bookmark dialogs over a book view: the style dialog's controls, sample
// and OK; the add-bookmark dialog's proposal, Return, colour and OK; the
// menus locked while either is up; the book view's tabs redrawn after OK.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "tests/support/BookViewWindow.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/tools/Bookmark.h"
#include "viewer/tools/BookmarkDialogs.h"
#include "viewer/tools/BookmarkDrawer.h"

namespace {

// The application: the front book view is the test's, and menu locks are
// recorded.
class DialogApp : public CApp {
 public:
  CCustomFlipview* GetFrontBookView() override { return front; }
  void DisableMenuCmds(bool lock) override { locks.push_back(lock); }
  CCustomFlipview* front = nullptr;
  std::vector<bool> locks;
};

class BookmarkDialogsTest : public testing::Test {
 protected:
  void SetUp() override {
    BookEdgesInitialization();
    BookmarkDialogsInitialization();
    w = std::make_unique<lt::test::BookViewWindow>(nullptr, 800, 500, /*withAnimator=*/false);
    view = w->view;
    app.front = view;
    w->Open(w->MakeBook(10, 300, 400));
    view->ResetToPage(4);
    style = view->GetFlipdoc()->getBookAttribute()->m_pBookmarkStyle;
    ASSERT_TRUE(style);
  }
  void TearDown() override {
    delete BookmarkStyleDialog::Current();
    delete AddBookmarkDialog::Current();
    AddBookmarkDialog::SetColourChooser(nullptr);
    w.reset();
    IBookEdgeMaker::Set(nullptr);
    IBookmarkDialogs::Set(nullptr);
  }
  CBookmark* Tabs() { return dynamic_cast<CBookmark*>(view->getBookmark()); }
  CPage* LeftPage() { return view->getObserver()->getLWidget()->getPage(); }
  IContentAttribute* LeftAttributes() { return LeftPage()->getContent()->Attribute(); }

  DialogApp app;
  std::unique_ptr<lt::test::BookViewWindow> w;
  CCustomFlipview* view = nullptr;
  CBookmarkItem* style = nullptr;
};

TEST_F(BookmarkDialogsTest, StyleDialogShowsTheRecordAndOkWritesItBack) {
  style->setShape(1);
  style->setSlope(10);
  style->setGap(-8);
  style->set3dEffect(false);
  style->setGradEffect(true);
  style->setAutoSize(true);
  view->ChangeBookmarkStyle();
  BookmarkStyleDialog* dialog = BookmarkStyleDialog::Current();
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->IsVisible());
  EXPECT_EQ(app.locks, std::vector<bool>({true}));
  EXPECT_EQ(dialog->Control("RadioButton1")->GetValue(), 1);  // slanted
  EXPECT_EQ(dialog->Control("RadioButton2")->GetValue(), 0);
  EXPECT_EQ(dialog->Control("StaticText1")->GetText().GetUtf8(), "-8");
  EXPECT_EQ(dialog->Control("StaticText2")->GetText().GetUtf8(), "10");
  EXPECT_EQ(dialog->Control("CheckBox1")->GetValue(), 1);
  EXPECT_EQ(dialog->Control("CheckBox2")->GetValue(), 0);
  // The sample's slope is the slider's times 1.5.
  EXPECT_EQ(dialog->SampleSlope(), 15);
  // The sliders reach the clamps of the tabs and no further.
  dialog->Control("Slider1")->SetValue(-50);
  dialog->Control("Slider2")->SetValue(35);
  EXPECT_EQ(dialog->Control("Slider1")->GetValue(), -20);
  EXPECT_EQ(dialog->Control("Slider2")->GetValue(), 20);

  // Moving a slider changes its number; the slope redraws the sample.
  dialog->Control("Slider1")->SetValue(5);
  dialog->Control("Slider1")->SimulateHit();
  EXPECT_EQ(dialog->Control("StaticText1")->GetText().GetUtf8(), "5");
  const int draws = dialog->SampleDraws();
  dialog->Control("Slider2")->SetValue(4);
  dialog->Control("Slider2")->SimulateHit();
  EXPECT_EQ(dialog->Control("StaticText2")->GetText().GetUtf8(), "4");
  EXPECT_TRUE(w->TurnUntil([&] { return dialog->SampleDraws() > draws; }));

  dialog->Control("RadioButton2")->SetValue(1);
  dialog->Control("CheckBox2")->SetValue(1);
  dialog->Control("PushButton2")->SimulateHit();
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_EQ(app.locks, std::vector<bool>({true, false}));
  EXPECT_EQ(style->getShape(), 0);
  EXPECT_EQ(style->getSlope(), 4);
  EXPECT_EQ(style->getGap(), 5);
  EXPECT_TRUE(style->get3dEffect());
  EXPECT_TRUE(style->getGradEffect());
  EXPECT_TRUE(style->getAutoSize());
  // The view was told at once: its tabs use the new style.
  EXPECT_EQ(Tabs()->GetStyle().slope, 4);
  EXPECT_EQ(Tabs()->GetStyle().shape, 0);
}

TEST_F(BookmarkDialogsTest, StyleDialogCancelAndAnUnknownShape) {
  style->setShape(2);
  style->setSlope(7);
  BookmarkStyleDialog* dialog = BookmarkStyleDialog::GetStyleDialog();
  ASSERT_TRUE(dialog);
  dialog->setCurrentStyle(style);
  // Shape 2 leaves the buttons as the description sets them.
  EXPECT_EQ(dialog->Control("RadioButton2")->GetValue(), 1);
  EXPECT_EQ(dialog->Control("RadioButton1")->GetValue(), 0);
  dialog->showDialog();
  dialog->Control("Slider2")->SetValue(12);
  dialog->Control("PushButton1")->SimulateHit();
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_EQ(style->getShape(), 2);
  EXPECT_EQ(style->getSlope(), 7);
  EXPECT_EQ(app.locks, std::vector<bool>({true, false}));
  // Every request replaces the dialog; a shown one gives the menus back.
  dialog->showDialog();
  EXPECT_NE(BookmarkStyleDialog::GetStyleDialog(), nullptr);
  EXPECT_EQ(app.locks.back(), false);
}

TEST_F(BookmarkDialogsTest, AddingABookmarkProposesTheFileNameAndReturnCommits) {
  ASSERT_EQ(LeftAttributes()->getBookmark(), nullptr);
  view->AddPagemark(true);
  AddBookmarkDialog* dialog = AddBookmarkDialog::Current();
  ASSERT_TRUE(dialog && dialog->IsVisible());
  EXPECT_EQ(app.locks, std::vector<bool>({true}));
  auto* content = dynamic_cast<CContent*>(LeftPage()->getContent());
  ASSERT_TRUE(content && content->GetContentUrl());
  std::string file = content->GetContentUrl()->getUrl().GetUtf8();
  file = file.substr(file.find_last_of('/') + 1);
  file = file.substr(0, file.find_last_of('.'));
  EXPECT_EQ(dialog->Control("EditUnicodeText1")->GetText().GetUtf8(), file);
  const RGBColor blue{0, 0, 0xFF00};
  EXPECT_EQ(dialog->GetColour().blue, blue.blue);
  EXPECT_EQ(dialog->GetColour().red, 0);

  // A chosen colour, then Return in the text field.
  AddBookmarkDialog::SetColourChooser([](GtkWindow*, RGBColor& c) {
    c = RGBColor{0xFFFF, 0x8000, 0};
    return true;
  });
  dialog->Control("BevelButton1")->SimulateHit();
  EXPECT_EQ(dialog->GetColour().green, 0x8000);
  dialog->Control("EditUnicodeText1")->SetText("Chapter two");
  dialog->Control("EditUnicodeText1")->SimulateKey('\r');
  EXPECT_FALSE(dialog->IsVisible());
  EXPECT_EQ(app.locks, std::vector<bool>({true, false}));
  CPageBookmark* mark = LeftAttributes()->getBookmark();
  ASSERT_TRUE(mark);
  EXPECT_EQ(mark->getText().GetUtf8(), "Chapter two");
  EXPECT_EQ(mark->getColor().red, 0xFFFF);
  // The view rebuilt its tabs at once.
  ASSERT_EQ(Tabs()->GetCount(), 1);
  EXPECT_EQ(Tabs()->GetTab(0)->getText().GetUtf8(), "Chapter two");

  // Editing it again starts from its text and colour; a cancelled chooser
  // and Cancel change nothing; an empty text gives a bookmark without text.
  view->EditPagemark(true, CGPoint{-1, -1});
  dialog = AddBookmarkDialog::Current();
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->Control("EditUnicodeText1")->GetText().GetUtf8(), "Chapter two");
  AddBookmarkDialog::SetColourChooser([](GtkWindow*, RGBColor& c) {
    c = RGBColor{1, 2, 3};
    return false;
  });
  dialog->Control("BevelButton1")->SimulateHit();
  EXPECT_EQ(dialog->GetColour().red, 0xFFFF);
  dialog->Control("EditUnicodeText1")->SetText("");
  dialog->Control("PushButton1")->SimulateHit();
  EXPECT_EQ(LeftAttributes()->getBookmark()->getText().GetUtf8(), "Chapter two");
  view->EditPagemark(true, CGPoint{-1, -1});
  dialog = AddBookmarkDialog::Current();
  dialog->Control("EditUnicodeText1")->SetText("");
  dialog->Control("PushButton2")->SimulateHit();
  EXPECT_TRUE(LeftAttributes()->getBookmark()->getText().IsEmpty());
}

// The dialogs keep the book's page and style record without owning them:
// once the view lets its book go, both close and give the menus back, so
// that no later OK writes into freed pages. Another view's book keeps them.
TEST_F(BookmarkDialogsTest, DialogsCloseWhenTheirBookGoes) {
  view->ChangeBookmarkStyle();
  view->AddPagemark(true);
  ASSERT_TRUE(BookmarkStyleDialog::Current() && AddBookmarkDialog::Current());
  EXPECT_EQ(app.locks, std::vector<bool>({true, true}));

  lt::test::BookViewWindow other(nullptr, 400, 300, /*withAnimator=*/false);
  other.Open(other.MakeBook(4, 300, 400));
  other.view->SetOpf(nullptr);
  EXPECT_TRUE(BookmarkStyleDialog::Current() && AddBookmarkDialog::Current());

  view->SetOpf(nullptr);
  EXPECT_EQ(BookmarkStyleDialog::Current(), nullptr);
  EXPECT_EQ(AddBookmarkDialog::Current(), nullptr);
  EXPECT_EQ(app.locks, std::vector<bool>({true, true, false, false}));

  // The book closed while the colour picker is up: the picked colour goes
  // nowhere.
  w->Open(w->MakeBook(10, 300, 400));
  view->ResetToPage(4);
  view->AddPagemark(true);
  AddBookmarkDialog::SetColourChooser([this](GtkWindow*, RGBColor& c) {
    view->SetOpf(nullptr);
    c = RGBColor{0xFFFF, 0, 0};
    return true;
  });
  ASSERT_TRUE(AddBookmarkDialog::Current());
  AddBookmarkDialog::Current()->Control("BevelButton1")->SimulateHit();
  EXPECT_EQ(AddBookmarkDialog::Current(), nullptr);
}

TEST(BookmarkDrawer, ShadingsFollowTheirFunctions) {
  // The gradient fill's nine stops stay within 1 % of 1 - 0.35 t^4.
  const float white[3] = {1, 1, 1};
  cairo_pattern_t* p = BookmarkDrawer::NormalShading(0, 0, 100, 0, white);
  int stops = 0;
  cairo_pattern_get_color_stop_count(p, &stops);
  EXPECT_EQ(stops, 9);
  auto at = [&](double t) {
    int k = 0;
    double offset = 0, r = 0, g = 0, b = 0, a = 0, o0 = 0, r0 = 0;
    for (k = 0; k < stops; ++k) {
      cairo_pattern_get_color_stop_rgba(p, k, &offset, &r, &g, &b, &a);
      if (offset >= t) break;
      o0 = offset;
      r0 = r;
    }
    return k == 0 ? r : r0 + (r - r0) * (t - o0) / (offset - o0);
  };
  for (double t = 0; t <= 1.0; t += 0.01)
    EXPECT_NEAR(at(t), BookmarkDrawer::NormalShade(t), 0.01) << t;
  cairo_pattern_destroy(p);
  EXPECT_DOUBLE_EQ(BookmarkDrawer::Rim3DShade(0), 0.3);
  EXPECT_DOUBLE_EQ(BookmarkDrawer::Rim3DShade(1), 0.55);
}

TEST(BookmarkDrawer, SamplesFillTheirShape) {
  // Each sample on white: the body's middle in the colour, the outer
  // corners left white for round and slanted shapes with a slope.
  struct Case {
    int shape;
    bool threeD;
  } cases[] = {{0, false}, {0, true}, {1, false}, {1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape * 10 + c.threeD);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 80, 170);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const float blue[4] = {0, 0, 1, 1};
    BookmarkDrawer drawer;
    drawer.DrawInitial(cr, CGRectMake(5, 5, 70, 160), blue, 15, false, c.threeD, c.shape);
    drawer.DrawStart();
    drawer.DrawBookmark();
    drawer.DrawEnd();
    cairo_destroy(cr);
    cairo_surface_flush(s);
    auto pixel = [&](int x, int y) {
      return reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                              y * cairo_image_surface_get_stride(s))[x] &
             0xFFFFFF;
    };
    EXPECT_EQ(pixel(30, 85), 0x0000FFu);
    EXPECT_EQ(pixel(74, 6), 0xFFFFFFu);
    EXPECT_EQ(pixel(74, 163), 0xFFFFFFu);
    if (c.threeD) {
      EXPECT_NE(pixel(30, 6), 0x0000FFu);  // the rim, darker
    }
    cairo_surface_destroy(s);
  }
}

}  // namespace
