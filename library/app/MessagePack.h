// The library manager's message table "MessagePack": every text it shows is
// looked up by its English wording; a language without a translation of a
// text shows the English one.
#pragma once
#include <string>
#include <vector>

namespace lt::library {

// The text in the user's language.
std::string Localized(const std::string& english);

// The texts asked for in a language other than English that its table does
// not translate, each once, in the order first asked.
std::vector<std::string> UntranslatedTexts();

// The folders that may hold the program's resources, most specific first.
std::string LibraryResourceRoot();

}  // namespace lt::library
