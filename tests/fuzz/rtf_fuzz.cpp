// Fuzz entry for the RTF reader: the bytes are read as a text box's RTF
// (system encoding) and parsed into the recording target, whose runs are then
// walked so that every state handed over is touched.
#include <cstddef>
#include <cstdint>

#include "tests/support/RtfRecorder.h"
#include "viewer/markup/RtfParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  CFAString text(reinterpret_cast<const unsigned char*>(data), static_cast<int>(size));
  RtfParser parser;
  lt::test::RtfRecorder recorder;
  parser.parse(text, 0, &recorder);
  std::size_t total = 0;
  for (const auto& run : recorder.Runs())
    total += run.text.size() + run.state.m_FontName.GetLength();
  return total == static_cast<std::size_t>(-1);
}
