// Writes an OPZ book whose pages hold a word to search for, in text boxes of
// markup pages and on an HTML page, for the find tests through the book
// window and through the program.
#pragma once
#include <cstdint>
#include <string>

namespace lt::test {

// Page colours, to find the pages on a screenshot (0xRRGGBB).
constexpr std::uint32_t kSearchBookBox = 0xFFFF00;   // the text boxes' background
constexpr std::uint32_t kSearchBookHtml = 0x80C0FF;  // the HTML page's background

// Six pages, 600 x 800: 0 the cover, empty or, with a cover text, an HTML
// page showing it; 1 "one <word> here", in a text box or, with html, on an
// HTML page; 2 and 3 empty; 4 a text box reading "<word> again"; 5 empty.
void WriteSearchableBookArchive(const std::string& path, const std::string& word, bool html,
                                const std::string& cover = "");

}  // namespace lt::test
