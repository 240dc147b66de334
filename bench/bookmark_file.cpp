// Writing the bookmark file of a 2,000-page book with 200 bookmarks from the
// book view (the walk over the pages in page order, the property list, the
// file written under a temporary name and renamed into place), against
// libplist alone writing the same property list the same way. Needs a
// display (run under Xvfb).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <gtk/gtk.h>
#include <plist/plist.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "tests/support/BookViewWindow.h"
#include "tests/support/TestEnv.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Content.h"

namespace {

constexpr int kPages = 2000;
constexpr int kBookmarks = 200;

struct Scene {
  Scene() {
    app = new CApp();
    window = new lt::test::BookViewWindow(nullptr, 800, 500, false);
    window->Open(kPages);
    CFlipdoc* doc = window->view->GetFlipdoc();
    const int step = doc->getNumPages() / kBookmarks;
    for (int i = 0; i < kBookmarks; ++i) {
      IContent* content = doc->GetContent(1 + i * step);
      auto* mark = new CPageBookmark();
      mark->setText(PPx::CFString::FromUtf8("Bookmark number " + std::to_string(i)));
      mark->setColor(RGBColor{0xFFFF, 0x8000, 0x0000});
      content->Attribute()->setBookmark(mark);
    }
    baseline = lt::test::MakeTempDir("bmbench") + "/baseline.plist";
  }
  CApp* app = nullptr;
  lt::test::BookViewWindow* window = nullptr;
  std::string baseline;
};

// Null without a display.
Scene* GetScene() {
  static Scene* scene = gtk_init_check(nullptr, nullptr) ? new Scene() : nullptr;
  return scene;
}

void BM_ViewWritesBookmarkFile(benchmark::State& state) {
  Scene* scene = GetScene();
  if (!scene) return state.SkipWithError("no display");
  for (auto _ : state)
    if (!scene->window->view->WriteCustomerBookmarkSetting()) state.SkipWithError("not written");
}
BENCHMARK(BM_ViewWritesBookmarkFile)->Unit(benchmark::kMillisecond);

// The same tree with libplist alone, written the same way: a temporary file
// synced and renamed into place.
void BM_LibplistWritesSamePlist(benchmark::State& state) {
  Scene* scene = GetScene();
  if (!scene) return state.SkipWithError("no display");
  for (auto _ : state) {
    plist_t root = plist_new_dict();
    plist_t description = plist_new_dict();
    plist_dict_set_item(description, "3deffect", plist_new_bool(1));
    plist_dict_set_item(description, "autosize", plist_new_bool(0));
    plist_dict_set_item(description, "gradienteffect", plist_new_bool(1));
    plist_dict_set_item(description, "gap", plist_new_uint(2));
    plist_dict_set_item(description, "slope", plist_new_uint(10));
    plist_dict_set_item(description, "count", plist_new_uint(kBookmarks));
    plist_dict_set_item(description, "shape", plist_new_string("roundrect"));
    plist_dict_set_item(root, "description", description);
    plist_t marks = plist_new_array();
    for (int i = 0; i < kBookmarks; ++i) {
      plist_t entry = plist_new_dict();
      plist_dict_set_item(entry, "bgcolor", plist_new_uint(0x0080FF));
      plist_dict_set_item(entry, "text",
                          plist_new_string(("Bookmark number " + std::to_string(i)).c_str()));
      plist_dict_set_item(
          entry, "id",
          plist_new_string(("/tmp/lt-bench/book/page_" + std::to_string(i) + ".bmp").c_str()));
      plist_array_append_item(marks, entry);
    }
    plist_dict_set_item(root, "pagemarks", marks);
    char* xml = nullptr;
    std::uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    std::string temp = scene->baseline + ".XXXXXX";
    int fd = mkstemp(temp.data());
    bool ok = fd >= 0 && write(fd, xml, length) == static_cast<ssize_t>(length) && fsync(fd) == 0;
    if (fd >= 0) close(fd);
    ok = ok && rename(temp.c_str(), scene->baseline.c_str()) == 0;
    plist_to_xml_free(xml);
    plist_free(root);
    if (!ok) state.SkipWithError("not written");
  }
}
BENCHMARK(BM_LibplistWritesSamePlist)->Unit(benchmark::kMillisecond);

}  // namespace
