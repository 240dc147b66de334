// Filling the result list with 10,000 rows of context texts, each row's
// lines measured as it is filled, against pango measuring the same texts
// once with one layout in the same run.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "viewer/tools/ScrollList.h"

namespace {

// Texts builds the same strings for both benchmarks before their clocks start. The list's run
// creates a new list in each iteration, adds all rows at once, fills two of the three columns and
// reads back a line count; the pango run measures the same row numbers and texts through one
// reused layout.
constexpr int kRows = 10000;

std::vector<std::string> Texts() {
  static const char* const kWords[] = {"the", "leaf", "turner", "searched", "page", "of",
                                       "a",   "book", "finds",  "every",    "hit"};
  std::vector<std::string> texts;
  for (int i = 0; i < kRows; ++i) {
    std::string t = "...";
    // Rows hold 8 to 24 words. Steps of 7 through 11 words visit all of them before one repeats:
    // row 0 begins "the book searched hit".
    for (int w = 0; w < 8 + i % 17; ++w) t += std::string(kWords[(i + w * 7) % 11]) + " ";
    texts.push_back(t + "...");
  }
  return texts;
}

void BM_FillResultList(benchmark::State& state) {
  gtk_init_check(nullptr, nullptr);
  const std::vector<std::string> texts = Texts();
  std::vector<CFAString> cells;
  for (const std::string& t : texts) cells.emplace_back(t.c_str());
  for (auto _ : state) {
    CScrollList list(nullptr, CGRectMake(0, 0, 600, 400), 3, nullptr);
    list.SetColumnWidth(1, 40);
    list.SetColumnWidth(2, 60);
    list.SetColumnWidth(3, 500);
    list.AddRow(kRows);
    for (int r = 1; r <= kRows; ++r) {
      list.SetData(r, 1, CFAString(std::to_string(r).c_str()), -1, -1);
      // Rows count from 1 but cells from 0. Column 2 has a width and gets no text.
      list.SetData(r, 3, cells[static_cast<size_t>(r - 1)], 10, 14);
    }
    list.Update();
    benchmark::DoNotOptimize(list.GetLineCount(kRows));
  }
}
BENCHMARK(BM_FillResultList)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PangoMeasureOnce(benchmark::State& state) {
  const std::vector<std::string> texts = Texts();
  PangoContext* context = pango_font_map_create_context(pango_cairo_font_map_get_default());
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* desc = pango_font_description_from_string("Sans");
  // An absolute size is in device units, so the font resolution does not alter it; 13.5 becomes
  // 13824 pango units.
  pango_font_description_set_absolute_size(desc, 13.5 * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  for (auto _ : state) {
    for (int r = 0; r < kRows; ++r) {
      const std::string number = std::to_string(r + 1);
      PangoRectangle ink{};
      pango_layout_set_text(layout, number.c_str(), -1);
      // New text discards the old layout, and asking for the extents forces the new one to be
      // computed. No width is set, so the texts are not wrapped.
      pango_layout_get_extents(layout, &ink, nullptr);
      benchmark::DoNotOptimize(ink);
      pango_layout_set_text(layout, texts[static_cast<size_t>(r)].c_str(), -1);
      pango_layout_get_extents(layout, &ink, nullptr);
      benchmark::DoNotOptimize(ink);
    }
  }
  pango_font_description_free(desc);
  g_object_unref(layout);
  g_object_unref(context);
}
BENCHMARK(BM_PangoMeasureOnce)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
