// Extracting a 1,000-record thumbnail pack into the overview cache (the
// overview widget's own path: the pack file read whole, each record written
// to its entry's MD5-named file through a temporary file renamed into place)
// against reading the same file and writing the same 1,000 files directly,
// in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/FileWrite.h"
#include "viewer/core/Paths.h"
#include "viewer/pages/App.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/overview/pfOverview.h"

namespace {

constexpr int kRecords = 1000;
// A 72 x 70 thumbnail at 24 bits: 54 bytes of headers and 70 rows of 216.
constexpr int kRecordBytes = 54 + 70 * 216;

struct Fixture {
  CApp app;
  CpfOverview type;
  COvContent* content;
  std::vector<CContentUrl*> entries;
  std::string pack;
  std::vector<std::string> names;  // the cache files, as the widget names them
  Fixture() {
    content = static_cast<COvContent*>(
        type.CreateContent("o", "/b/", "t.tmb", "application/x-tmb", "", &type));
    std::string bytes;
    for (int i = 0; i < kRecords; ++i) {
      auto* e = new CContentUrl("", "/b/", ("pages/p" + std::to_string(i) + ".flp").c_str(), "", "",
                                nullptr);
      entries.push_back(e);
      content->getContentList()->AddTail(static_cast<IContent*>(e));
      names.push_back(FormFullPath(app.getOverviewPath(), e->ThumbnailFileName()).GetUtf8());
      for (int b = 0; b < 4; ++b) bytes += char((std::uint32_t(kRecordBytes) >> (8 * b)) & 0xFF);
      bytes += std::string(kRecordBytes, char('a' + i % 26));
    }
    pack = FormFullPath(app.getOverviewPath(), "bench.tmb").GetUtf8();
    std::ofstream(pack, std::ios::binary) << bytes;
    // One overview page of 40 x 25 cells holds every record.
    const int title = content->getTitleHeight();
    content->GetNumPages(40 * 78, 25 * (70 + title + 8));
  }
};

Fixture& Shared() {
  static Fixture* f = new Fixture;
  return *f;
}

void BM_ExtractPack(benchmark::State& state) {
  Fixture& f = Shared();
  CPage* page = f.content->GetPage(nullptr, 1, 0);
  CwOverview widget(page, 0);
  widget.Initialize(nullptr, CGRectMake(0, 0, 3120, 2500), false, true, 0);
  if (widget.getItems()->GetCount() != kRecords) state.SkipWithError("page does not hold the pack");
  PPx::CFString path = PPx::CFString::FromUtf8(f.pack);
  for (auto _ : state) widget.ExtractTmbFile(path);
  state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_ReadAndWriteDirectly(benchmark::State& state) {
  Fixture& f = Shared();
  for (auto _ : state) {
    std::ifstream in(f.pack, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::size_t p = 0;
    for (const std::string& name : f.names) {
      p += 4;
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      lt::io::WriteAll(fd, bytes.data() + p, kRecordBytes);
      ::close(fd);
      p += kRecordBytes;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRecords);
}

}  // namespace

BENCHMARK(BM_ExtractPack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndWriteDirectly)->Unit(benchmark::kMillisecond);
