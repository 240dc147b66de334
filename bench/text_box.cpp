// A text box of about 10 KB of RTF in 50 formatted paragraphs, in a box of
// 400 x 600: reading, laying out and rendering it and drawing the picture
// once (BM_TextBoxFirstRender), against pango alone laying out and showing
// the same paragraphs as plain text at the same width (BM_PangoBaseline);
// and the later draws that only scale the picture, against the first render:
// each at a new size (BM_TextBoxScaledDraw), and the text box redrawn at its
// view's size, as page refreshes and turns do (BM_TextBoxRedraw).
#include <benchmark/benchmark.h>
#include <pango/pangocairo.h>

#include <string>
#include <vector>

#include "platform/Port.h"
#include "viewer/core/Image.h"
#include "viewer/markup/AnnoItem.h"
#include "viewer/markup/RtfConverter.h"
#include "viewer/markup/RtfParser.h"

namespace {

constexpr Rect kBox{0, 0, 600, 400};

std::vector<std::string> Paragraphs() {
  std::vector<std::string> out;
  for (int i = 0; i < 50; ++i)
    out.push_back("Paragraph " + std::to_string(i) +
                  ": the quick brown fox jumps over the lazy dog, and a second clause "
                  "runs on so that the text wraps over three lines or so in the box; "
                  "numbers 1234567890 and a few more words end it here.");
  return out;
}

std::string Rtf() {
  std::string s =
      "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl\\f0\\fswiss Helvetica;}"
      "{\\colortbl;\\red200\\green0\\blue0;}\\f0\\fs24 ";
  for (const std::string& p : Paragraphs()) {
    const size_t cut = p.find("quick");
    s += p.substr(0, cut) + "{\\b quick} " + p.substr(cut + 6, 40) + "{\\cf1\\i " +
         p.substr(cut + 46, 30) + "}" + p.substr(cut + 76) + "\\par\n";
  }
  return s + "}";
}

struct Target {
  CImage image{400, 600, 0};
};

// The argument is the box's height: 600, where only the paragraphs that
// begin inside the box are laid out, or tall enough for all 50.
void BM_TextBoxFirstRender(benchmark::State& state) {
  const CFAString text(Rtf().c_str());
  Target target;
  const Rect box{0, 0, static_cast<short>(state.range(0)), 400};
  for (auto _ : state) {
    RtfConverter converter;
    converter.setBound(box);
    RtfParser parser;
    parser.parse(text, 0, &converter);
    RtfPicture picture = nullptr;
    converter.GeneratePicture(&picture);
    RtfConverter::DrawAnnotate(target.image.GetMacGWorld(), picture, kBox);
    cairo_surface_flush(target.image.GetMacGWorld()->surface);
    RtfConverter::ReleasePicture(&picture);
  }
  state.SetLabel(std::to_string(text.GetLength()) + " units of RTF");
}

void BM_PangoBaseline(benchmark::State& state) {
  const std::vector<std::string> paragraphs = Paragraphs();
  Target target;
  cairo_t* cr = target.image.GetMacGWorld()->Cairo();
  for (auto _ : state) {
    double y = 0;
    for (const std::string& p : paragraphs) {
      PangoLayout* layout = pango_layout_new(lt::gfx::TextContext());
      PangoFontDescription* d = pango_font_description_from_string("DejaVu Sans 12px");
      pango_layout_set_font_description(layout, d);
      pango_font_description_free(d);
      pango_layout_set_width(layout, 394 * PANGO_SCALE);
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
      pango_layout_set_text(layout, p.data(), static_cast<int>(p.size()));
      cairo_move_to(cr, 3, y);
      pango_cairo_show_layout(cr, layout);
      int h = 0;
      pango_layout_get_pixel_size(layout, nullptr, &h);
      y += h;
      g_object_unref(layout);
    }
    cairo_surface_flush(target.image.GetMacGWorld()->surface);
  }
}

void BM_TextBoxScaledDraw(benchmark::State& state) {
  const CFAString text(Rtf().c_str());
  RtfConverter converter;
  converter.setBound(kBox);
  RtfParser parser;
  parser.parse(text, 0, &converter);
  RtfPicture picture = nullptr;
  converter.GeneratePicture(&picture);
  Target target;
  // Three sizes in turn, as a book view's resizes and previews ask for.
  const Rect sizes[] = {{0, 0, 300, 200}, {0, 0, 450, 300}, {0, 0, 600, 400}};
  int i = 0;
  for (auto _ : state) {
    RtfConverter::DrawAnnotate(target.image.GetMacGWorld(), picture, sizes[i++ % 3]);
    cairo_surface_flush(target.image.GetMacGWorld()->surface);
  }
  RtfConverter::ReleasePicture(&picture);
}

void BM_TextBoxRedraw(benchmark::State& state) {
  Rect bound = kBox;
  CAnnoItem box(CFAString("FFFFFF"), true, CFAString(Rtf().c_str()), bound, true, false,
                CFAString(), nullptr);
  box.HandleObjResize(300, 450, 400, 600);
  box.convertRTFFile(true);
  Target target;
  for (auto _ : state) {
    box.Draw(target.image.Canvas(), Point{0, 0}, CGRect{}, 0);
    cairo_surface_flush(target.image.GetMacGWorld()->surface);
  }
}

}  // namespace

BENCHMARK(BM_TextBoxRedraw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextBoxFirstRender)->Arg(600)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PangoBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextBoxScaledDraw)->Unit(benchmark::kMillisecond);
