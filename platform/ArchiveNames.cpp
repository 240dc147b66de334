/*
 * Splits a stored name at both kinds of slash and answers questions about the pieces.
 * NameComponents does the one split; PathSteps and HasParentStep both work on its result, so they
 * agree on where a component ends.
 */
#include "platform/ArchiveNames.h"

#include <algorithm>

namespace lt::archive {

std::vector<std::string> NameComponents(std::string_view name) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      parts.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  // Pushed without a test, so there is always at least one part: "" gives one empty part, "a/"
  // gives "a" and "".
  parts.push_back(current);
  return parts;
}

std::vector<std::string> PathSteps(std::string_view name) {
  std::vector<std::string> steps;
  // ".." passes this test: "a/./..//b" gives "a", "..", "b". A caller that must stay inside the
  // folder has to ask HasParentStep as well.
  for (std::string& part : NameComponents(name))
    if (!part.empty() && part != ".") steps.push_back(std::move(part));
  return steps;
}

bool HasParentStep(std::string_view name) {
  const std::vector<std::string> parts = NameComponents(name);
  // Whole components are compared, so "a..b" is not a parent step.
  return std::find(parts.begin(), parts.end(), "..") != parts.end();
}

bool HasControl(std::u16string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); });
}

bool IsFolderName(std::u16string_view name) {
  return !name.empty() && name != u"." && name != u".." &&
         name.find_first_of(u"/\\") == std::u16string_view::npos && !HasControl(name);
}

}  // namespace lt::archive
