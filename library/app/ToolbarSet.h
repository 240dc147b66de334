// The library window's toolbar as the user arranges it: the identifiers of
// its items, the default and the allowed sets, and a saved set read back
// (as one line of identifiers) into one the toolbar can show.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace lt::library::toolbar {

inline constexpr const char* kHome = "Home Item Identifier";
inline constexpr const char* kLibrary = "Library Item Identifier";
inline constexpr const char* kAddBook = "Add Book Item Identifier";
inline constexpr const char* kCheckBook = "Check Book Item Identifier";
inline constexpr const char* kViewMode = "View Mode Item Identifier";
inline constexpr const char* kSearch = "Search Item Identifier";
// The item that opens the toolbar's customizing dialog.
inline constexpr const char* kCustomize = "Customize Toolbar Item Identifier";
inline constexpr const char* kFlexibleSpace = "Flexible Space Item Identifier";
inline constexpr const char* kSpace = "Space Item Identifier";
inline constexpr const char* kSeparator = "Separator Item Identifier";

// How the items show: icons with labels (the default), icons, or labels.
enum class Display { IconAndLabel = 0, IconOnly = 1, LabelOnly = 2 };

const std::vector<std::string>& DefaultItems();
const std::vector<std::string>& AllowedItems();
// Spaces and separators may stand any number of times; the rest once.
bool Repeatable(std::string_view id);
// The English label of an item in the customizing dialog's lists.
const char* PaletteLabel(std::string_view id);

// The set without unknown identifiers and without second copies of an item
// that stands once.
std::vector<std::string> Sanitized(const std::vector<std::string>& items);
// A set as saved: identifiers separated by ",".
std::string Joined(const std::vector<std::string>& items);
// A saved set read back and sanitized; the default set for an empty text.
std::vector<std::string> Parsed(std::string_view saved);

}  // namespace lt::library::toolbar
