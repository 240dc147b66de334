// How deep a property list nests, measured on its bytes before the
// property-list library sees them: the library recurses once per level, so a
// small file of deeply nested arrays would exhaust the stack inside it.
#pragma once
#include <string_view>

namespace lt::plist {

// Whether the arrays and dictionaries of an XML or binary property list nest
// at most maxDepth deep (the outermost container counts 1). For XML every
// element counts, the <plist> wrapper included; comments, CDATA sections,
// processing instructions and declarations are skipped as the parser skips
// them. A binary list whose trailer, offsets or references point outside
// the data, or whose containers hold themselves, is refused as well.
bool NestingWithin(std::string_view bytes, int maxDepth);

}  // namespace lt::plist
