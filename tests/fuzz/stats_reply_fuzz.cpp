// Replies of a statistics server: the line reader and the value of every line.
#include <cstddef>
#include <cstdint>
#include <string>

#include "viewer/app/Leafmeter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CStringList lines;
  Leafmeter::FillStrListFromBuffer(lines, std::string(reinterpret_cast<const char*>(data), size));
  for (POSITION pos = lines.GetHeadPosition(); pos;) Leafmeter::LineValue(lines.GetNext(pos));
  return 0;
}
