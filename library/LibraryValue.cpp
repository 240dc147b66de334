#include "library/LibraryValue.h"

#include <glib.h>

#include <atomic>

namespace lt::library {
namespace {

// Atomic, as a book may be made on a worker (a load off the main thread).
std::atomic<std::uint64_t> g_revision{0};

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

std::uint64_t NextRevision() { return g_revision.fetch_add(1, std::memory_order_relaxed) + 1; }
std::uint64_t CurrentRevision() { return g_revision.load(std::memory_order_relaxed); }

LibDate LibNow() {
  return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

bool TextMatches(std::string_view text, std::string_view value, bool wholeWord) {
  std::string t = Fold(text), v = Fold(value);
  return wholeWord ? t == v : t.find(v) != std::string::npos;
}

}  // namespace lt::library
