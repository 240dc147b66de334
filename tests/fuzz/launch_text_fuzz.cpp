// Launch-parameter texts from another program: both walks and the report reading.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "viewer/core/LaunchText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  lt::launch::ReadOpenDocumentsParams(text);
  lt::launch::ReadGetURLParams(text);
  lt::launch::ReadStatusReport(text);
  lt::launch::ScanEveryToken(text, {"SubURL", "URL", "SubID", "PubName", "thumbnailurl"});
  return 0;
}
