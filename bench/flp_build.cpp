// Building the items of a markup page of 2,000 lines holding 200 tags
// (pictures, text boxes, links; pictures not decoded), and of one ten
// times larger, against splitting the same bytes into lines alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TestEnv.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/markup/ImageItem.h"
#include "viewer/markup/wFlp.h"

namespace {

bool NoPicture(CImage&, PPx::CFString&, bool*, const lt::gfx::PictureFit&) { return true; }

// copies times: a head, then per copy 2,000 lines of which 200 hold tags.
std::string MakePage(int copies) {
  std::string s = "<HTML>\n<HEAD>\nBODY { LEFT: 0; TOP: 0; WIDTH: 600; HEIGHT: 800; }\n</HEAD>\n";
  for (int c = 0; c < copies; ++c) {
    for (int t = 0; t < 200; ++t) {
      const std::string n = std::to_string(c * 200 + t);
      const std::string style = "STYLE=\"position:absolute; LEFT: " + std::to_string(t % 500) +
                                "; TOP: " + std::to_string(t * 3 % 700) +
                                "; WIDTH: 80; HEIGHT: 60; TRANSPARENT-COLOR: #FFFFFF\"";
      if (t % 10 == 8) {
        s += "<DIV ID=\"b" + n + "\" BACKGROUND-COLOR=\"#FFFF00\" " + style +
             ">\n<RTF>{\\rtf1 Box " + n + "}</RTF>\n";
        s += "</DIV>\n";
      } else if (t % 10 == 9) {
        s += "<A HREF=\"#page" + n + "\"><IMG SRC=\"images/l" + n + ".jpg\" " + style +
             "></A>\n<!-- link " + n + " -->\n<P>ok</P>\n";
      } else {
        s += "<IMG SRC=\"images/p" + n + ".jpg\" " + style +
             " 3D-WIDTH=\"4\">\n<P>ok</P>\n<P>ok</P>\n";
      }
      // Text lines without tags fill the page up to ten lines per tag.
      for (int k = 0; k < 7; ++k) s += "  The page's running text, line " + n + ".\n";
    }
  }
  return s;
}

class Page {
 public:
  explicit Page(int copies) : text(MakePage(copies)) {
    const std::string dir = lt::test::MakeTempDir("flpbench");
    path = dir + "/page.flp";
    std::ofstream(path, std::ios::binary) << text;
    // The pictures are there (empty: they are not decoded).
    std::filesystem::create_directories(dir + "/images");
    for (int n = 0; n < copies * 200; ++n)
      for (const char* kind : {"p", "l"})
        std::ofstream(dir + "/images/" + kind + std::to_string(n) + ".jpg");
  }
  std::string text, path;
};

void BM_BuildItems(benchmark::State& state) {
  CImageItem::SetPictureLoader(&NoPicture);
  Page page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    CpwFlp widget(nullptr);
    CFAString path(page.path.c_str());
    widget.OpenFlpFile(path, true);
    benchmark::DoNotOptimize(widget.GetObjList()->GetCount());
  }
  CpwFlp check(nullptr);
  CFAString path(page.path.c_str());
  check.OpenFlpFile(path, true);
  state.counters["items"] = check.GetObjList()->GetCount();
  state.counters["lines"] = check.GetLines().GetCount();
  CImageItem::SetPictureLoader(nullptr);
}

void BM_SplitLines(benchmark::State& state) {
  Page page(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::string bytes = page.text;
    CStringList lines;
    CFlpUtil::LoadFromBuffer(bytes.data(), static_cast<int>(bytes.size()), lines, false,
                             lt::text::kSystem);
    benchmark::DoNotOptimize(lines.GetCount());
  }
}

BENCHMARK(BM_BuildItems)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitLines)->Arg(1)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
