// HTML page text as the search reads it: cleaning, matching with every
// option (the input's first line is the searched text) and the hit contexts.
#include <cstddef>
#include <cstdint>

#include "viewer/core/FAString.h"
#include "viewer/pagetypes/html/SimpleLoader.h"
#include "viewer/pagetypes/html/wHtml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::u16string text = CFAString(data, int(size)).GetUnits();
  const size_t line = text.find(u'\n');
  std::u16string find = line == std::u16string::npos ? u"ab" : text.substr(0, line);
  SimpleLoader::CleanText(text);
  for (bool matchCase : {false, true})
    for (bool wholeWord : {false, true})
      for (const CwHtml::FoundText& f : CwHtml::FindInText(text, find, matchCase, wholeWord))
        (void)CwHtml::FormatString(text, f.start, f.end - f.start);
  return 0;
}
