// Fuzz entry point of the OPZ archive reader: the input is an archive file,
// unpacked into a fresh work folder that is deleted afterwards.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/OpzWriter.h"
#include "viewer/package/ExtractBook.h"

namespace {

// Never destroyed: the exit handler that deletes the folder still needs it.
const std::string& Scratch() {
  static const std::string* dir = [] {
    auto* pattern =
        new std::string(std::filesystem::temp_directory_path().string() + "/opzfuzz-XXXXXX");
    if (!::mkdtemp(pattern->data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(Scratch()); });
    return pattern;
  }();
  return *dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& dir = Scratch();
  std::string archive = dir + "/book.opz";
  std::string work = dir + "/work/";
  lt::test::WriteFileBytes(archive, std::string(reinterpret_cast<const char*>(data), size));
  std::filesystem::create_directories(work);
  {
    ExtractBook extractor;
    extractor.DoExtract(PPx::CFString::FromUtf8(archive), PPx::CFString::FromUtf8(work));
    extractor.GetExtractedFileName();
  }
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  return 0;
}
