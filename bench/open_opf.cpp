// Reading a generated package of 250 to 1,000 items with
// CContentProvider::OpenOpfFile (parse, tables, book settings, bookmark file,
// item list), against parsing and tabling the same document alone
// (CXML + XMLController::GetAllDic) as the baseline. Runs in a fresh HOME.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include "tests/support/TestEnv.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/XML.h"
#include "viewer/package/XMLController.h"
#include "viewer/pages/ContentProvider.h"

namespace {

// A package of n items: a cover, n - 2 markup pages with page settings, a
// back cover, and a few book settings.
std::string WritePackage(int n) {
  std::string manifest, spine;
  for (int i = 0; i < n; ++i) {
    const std::string id = "p" + std::to_string(i);
    const bool cover = i == 0 || i == n - 1;
    manifest += "<item id=\"" + id + "\" href=\"" +
                (cover ? "images/" + id + ".jpg" : "pages/" + id + ".flp") + "\" media-type=\"" +
                (cover ? "image/jpeg" : "application/x-flp") + "\"/>\n";
    spine += "<itemref idref=\"" + id + "\"" +
             (cover ? std::string() : " index=\"yes\" pageside=\"right\" music=\"m.mp3\"") + "/>\n";
  }
  const std::string opf =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><metadata><title>B</title><x-metadata>"
      "<meta name=\"page_content_size\" content=\"600 800\"/>"
      "<meta name=\"standard_direction\" content=\"yes\"/>"
      "<meta name=\"flipping_speed\" content=\"60\"/></x-metadata></metadata>\n<manifest>\n" +
      manifest + "</manifest>\n<spine>\n" + spine + "</spine></package>\n";
  const std::string path = lt::test::MakeTempDir("opf") + "/book" + std::to_string(n) + ".opf";
  std::ofstream(path) << opf;
  return path;
}

void BM_ParseAndTableOnly(benchmark::State& state) {
  const PPx::CFString path = PPx::CFString::FromUtf8(WritePackage(int(state.range(0))));
  // Like the provider, the previous tables live until the next read replaces
  // them (freeing everything each turn lets the heap shrink and fault back).
  std::unique_ptr<XMLController> controller;
  for (auto _ : state) {
    controller.reset();
    controller = std::make_unique<XMLController>();
    CXML xml;
    if (!xml.Open(path, PPx::CFString(), nullptr) || !controller->GetAllDic(xml))
      state.SkipWithError("package not read");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseAndTableOnly)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_OpenOpfFile(benchmark::State& state) {
  const PPx::CFString path = PPx::CFString::FromUtf8(WritePackage(int(state.range(0))));
  CBookAttributes book;
  CContentProvider provider(&book);
  for (auto _ : state) {
    if (!provider.OpenOpfFile(path, PPx::CFString(), nullptr, nullptr) ||
        provider.Count() != state.range(0))
      state.SkipWithError("package not read");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenOpfFile)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
