// Fuzz entry for the book package inspection: the header, trailer and table
// reader with the thumbnail extraction, and the OPF thumbnail and title scans, on any
// bytes. Thumbnails go below a temporary home removed at exit.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "library/Extractor.h"
#include "library/SimpleOPFParser.h"
#include "tests/support/TestEnv.h"

namespace {
struct FreshHome {
  FreshHome() {
    lt::test::UseFreshHome();
    std::atexit(lt::test::RemoveFreshHome);
  }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FreshHome home;
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  Extractor ex;
  ex.setInOPZData(bytes);
  bool found = ex.getThumbnail();
  if (found && (!ex.thumbnailPath() || ex.bookID().empty())) std::abort();
  SimpleOPFParser::GetCoverThumbnailFromText(*bytes);
  if (SimpleOPFParser::GetTitleFromText(*bytes).size() > SimpleOPFParser::kMaxTitle) std::abort();
  return 0;
}
