// Annotation texts from drags and RTF: the description reader, the empty
// check with its control-word removal, the last letter.
#include <cstddef>
#include <cstdint>

#include "viewer/core/FlpUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CFAString text(data, int(size));
  Rect bounds{};
  CFAString colour, body;
  bool transparent = false;
  CFlpUtil::GetDragAnnoText(text, bounds, colour, transparent, body);
  CFlpUtil::CheckEmptyAnno(text, false);
  CFlpUtil::CheckEmptyAnno(text, true);
  CFlpUtil::AnsiLastChar(text);
  CFlpUtil::RTFReplace(text, CFAString("\\par"));
  return 0;
}
