// A markup page of media items, as the media item and mask tests use it: a
// stand-in for the book window that hosts the masks, items added as a page
// lays them out, the page's click, and a window whose view shows the page.
#pragma once
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tests/support/AudioFixtures.h"
#include "viewer/core/View.h"
#include "viewer/flip/MenubarMask.h"
#include "viewer/markup/MMItem.h"
#include "viewer/markup/MediaMask.h"
#include "viewer/markup/wFlp.h"
#include "viewer/pages/App.h"

namespace lt::test {

// Records what the masks ask of the book window.
struct RecordingMaskedWindow : IMaskedWindow {
  bool IsAutoFlipStarted() const override { return false; }
  void OnAutoFlipStop() override {}
  void SetCmdHandlers(bool on) override { restricted = on; }
  void PauseAudio() override { events.push_back("pause"); }
  void ResumeAudio() override { events.push_back("resume"); }
  bool restricted = false;
  std::vector<std::string> events;
};

// A media item of file at r on a page of 300 x 200, loaded and in the page.
template <typename Item>
Item* AddMediaItem(CpwFlp& flp, const std::string& file, Rect r) {
  auto* item = new Item(CFAString(file.c_str()), r, &flp);
  item->HandleObjResize(300, 200, 0, 0);
  item->Load();
  flp.GetObjList()->AddTail(item);
  return item;
}

// A click on the page at p, in page coordinates.
inline void ClickPage(CpwFlp& flp, CGPoint p) {
  PPx::SysCarbonEvent click(kEventClassControl, kEventControlClick);
  flp.MouseClick(click, p);
}

// A window of 400 x 300 filled by a view that shows the page at (20, 30),
// 300 x 200; host stands in for the book window of the page's masks.
class MediaPageTest : public testing::Test {
 protected:
  // Where the items go on the page, (10, 10)-(130, 100), and a point in it.
  static constexpr Rect kItemPlace{10, 10, 100, 130};
  static constexpr CGPoint kInItem{60, 50};

  static void SetUpTestSuite() { UseSilentAudio(); }
  void SetUp() override {
    window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    gtk_window_set_default_size(window, 400, 300);
    gtk_widget_show_all(GTK_WIDGET(window));
    CMediaMask::SetHostLookup([this](WindowRef) { return &host; });
    view.Initialize(CGRect{{0, 0}, {400, 300}}, 0);
    view.PlaceInWindow(window);
    flp.Initialize(&view, CGRect{{20, 30}, {300, 200}}, true, true, 0);
    flp.SetMainWindowRef(window);
  }
  void TearDown() override {
    flp.CleanWidgetList();
    CMediaMask::SetHostLookup(nullptr);
    gtk_widget_destroy(GTK_WIDGET(window));
  }

  // A media item of file at the items' place.
  template <typename Item>
  Item* AddItem(const std::string& file) {
    return AddMediaItem<Item>(flp, file, kItemPlace);
  }
  // A click on the page inside the items' place.
  void ClickItem() { ClickPage(flp, kInItem); }

  CApp app;
  GtkWindow* window = nullptr;
  RecordingMaskedWindow host;
  CView view;
  CpwFlp flp{nullptr};
};

}  // namespace lt::test
