// Fuzz entry for the RTF reader and the text-box engine: the bytes are read
// as a text box's RTF (system encoding) and parsed into the recording
// target, whose runs are then walked so that every state handed over is
// touched; up to 64 KB of them are also laid out into a 400 x 600 box,
// rendered, drawn, searched and highlighted.
#include <cstddef>
#include <cstdint>

#include "tests/support/RtfRecorder.h"
#include "viewer/core/Image.h"
#include "viewer/markup/RtfConverter.h"
#include "viewer/markup/RtfParser.h"

namespace {

void LayOut(const CFAString& text) {
  RtfConverter converter;
  converter.setBound(Rect{0, 0, 600, 400});
  RtfParser parser;
  parser.parse(text, 0, &converter);
  RtfPicture picture = nullptr;
  converter.GeneratePicture(&picture);
  static CImage* target = new CImage(200, 300, 0);
  RtfConverter::DrawAnnotate(target->GetMacGWorld(), picture, Rect{0, 0, 300, 200});
  RtfConverter::ReleasePicture(&picture);
  CObList results;
  CFAString word("e");
  converter.SearchText(nullptr, 1, nullptr, word, false, false, results);
  while (!results.IsEmpty()) delete results.RemoveHead();
  const auto& paragraphs = converter.GetParagraphs();
  if (!paragraphs.empty()) {
    const int last = static_cast<int>(paragraphs.size()) - 1;
    const int units = static_cast<int>(paragraphs.back()->charCount());
    if (converter.GenerateHighlightPicture(&picture, last, units / 3, units - 1))
      RtfConverter::ReleasePicture(&picture);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  CFAString text(reinterpret_cast<const unsigned char*>(data), static_cast<int>(size));
  RtfParser parser;
  lt::test::RtfRecorder recorder;
  parser.parse(text, 0, &recorder);
  std::size_t total = 0;
  for (const auto& run : recorder.Runs())
    total += run.text.size() + run.state.m_FontName.GetLength();
  if (size <= 64 * 1024) LayOut(text);
  return total == static_cast<std::size_t>(-1);
}
