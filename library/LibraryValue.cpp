#include "library/LibraryValue.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

namespace lt::library {
namespace {

// Case-folded UTF-8; ill-formed bytes are replaced first.
std::string Fold(std::string_view text) {
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  gchar* folded = g_utf8_casefold(valid, -1);
  std::string out(folded);
  g_free(folded);
  g_free(valid);
  return out;
}

}  // namespace

LibDate LibNow() {
  return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

bool TextMatches(std::string_view text, std::string_view value, bool wholeWord) {
  std::string t = Fold(text), v = Fold(value);
  return wholeWord ? t == v : t.find(v) != std::string::npos;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace lt::library
