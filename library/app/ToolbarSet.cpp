/*
 * Keeps the toolbar's item sets and turns them into one saved line and back. Joined writes the
 * line; Parsed splits it and passes the pieces through Sanitized, which checks them against
 * AllowedItems and Repeatable. An empty text and an empty set are kept apart: the first gives
 * DefaultItems, the second is written as a lone comma.
 */
#include "library/app/ToolbarSet.h"

#include <algorithm>

namespace lt::library::toolbar {

const std::vector<std::string>& DefaultItems() {
  static const std::vector<std::string> items = {kLibrary,       kHome,      kSeparator,
                                                 kAddBook,       kCheckBook, kViewMode,
                                                 kFlexibleSpace, kSpace,     kSearch};
  return items;
}

const std::vector<std::string>& AllowedItems() {
  static const std::vector<std::string> items = {kHome,    kSearch,    kAddBook,  kCheckBook,
                                                 kLibrary, kCustomize, kViewMode, kFlexibleSpace,
                                                 kSpace,   kSeparator};
  return items;
}

bool Repeatable(std::string_view id) {
  return id == kFlexibleSpace || id == kSpace || id == kSeparator;
}

const char* PaletteLabel(std::string_view id) {
  struct Label {
    const char* id;
    const char* label;
  };
  static constexpr Label labels[] = {
      {kHome, "Home"},
      {kLibrary, "Library"},
      {kAddBook, "Add Book"},
      {kCheckBook, "Check Book"},
      {kViewMode, "Change View"},
      {kSearch, "Search"},
      {kCustomize, "Customize"},
      {kFlexibleSpace, "Flexible Space"},
      {kSpace, "Space"},
      {kSeparator, "Separator"},
  };
  for (const Label& l : labels)
    if (id == l.id) return l.label;
  return "";
}

std::vector<std::string> Sanitized(const std::vector<std::string>& items) {
  std::vector<std::string> out;
  const auto& allowed = AllowedItems();
  for (const std::string& id : items) {
    if (std::find(allowed.begin(), allowed.end(), id) == allowed.end()) continue;
    // The first copy keeps its place and later ones are dropped: Home, Space, Home, Space becomes
    // Home, Space, Space.
    if (!Repeatable(id) && std::find(out.begin(), out.end(), id) != out.end()) continue;
    out.push_back(id);
  }
  return out;
}

std::string Joined(const std::vector<std::string>& items) {
  // An empty set is saved as "," so that it is told from no set saved.
  if (items.empty()) return ",";
  std::string out;
  for (const std::string& id : items) {
    if (!out.empty()) out += ',';
    out += id;
  }
  return out;
}

std::vector<std::string> Parsed(std::string_view saved) {
  if (saved.empty()) return DefaultItems();
  std::vector<std::string> items;
  std::size_t start = 0;
  // The bound is inclusive so that the piece after a final comma is read too. For "," the pieces
  // are "" at 0 and "" at 1, then start is 2 and the loop ends; Sanitized drops both, which gives
  // back the empty set.
  while (start <= saved.size()) {
    const std::size_t comma = std::min(saved.find(',', start), saved.size());
    items.emplace_back(saved.substr(start, comma - start));
    start = comma + 1;
  }
  return Sanitized(items);
}

}  // namespace lt::library::toolbar
