// Fuzz entry point of the update file reader: the input is the file, read
// for every language index and one outside the table.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "viewer/app/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (int language = -1; language <= 10; ++language) {
    std::string version, url;
    bool ok = lt::update::ReadUpdateFile(bytes, language, version, url);
    // A failed read never leaves a version behind to be offered.
    if (!ok && !version.empty()) std::abort();
    // The version rule is total and antisymmetric on what the file holds.
    if (lt::update::CompareVersions(version, url) != -lt::update::CompareVersions(url, version))
      std::abort();
  }
  return 0;
}
