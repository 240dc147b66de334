// Value types of the library model: boxed flags that remember the form they
// were made in, dates, and the values a search compares a property with.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/AsciiCase.h"

namespace lt::library {

// A flag of a book: its value and whether it was made as a Boolean (the
// model's defaults) or as a number (values the program sets later). The
// library file writes each in the form it was made in.
struct BoxedFlag {
  int value = 0;
  bool boolean = false;

  static BoxedFlag Bool(bool on) { return BoxedFlag{on ? 1 : 0, true}; }
  static BoxedFlag Int(int v) { return BoxedFlag{v, false}; }
  bool operator==(const BoxedFlag& other) const { return value == other.value; }
};

using LibDate = std::chrono::system_clock::time_point;

// The current time in whole seconds, the precision the library file keeps, so
// that a date survives a save and load unchanged.
LibDate LibNow();

// A value searched for: a number, a date, a text, or an object compared by
// identity (a download's buffer).
using SearchValue = std::variant<std::monostate, double, LibDate, std::string, const void*>;

// Text comparison of the searches, ignoring case: with wholeWord the two texts
// are equal, otherwise value occurs in text.
bool TextMatches(std::string_view text, std::string_view value, bool wholeWord);

// ASCII-case-insensitive equality, for attribute names, keys and addresses.
using lt::ascii::EqualsIgnoringCase;

// One counter for the whole model, on the main thread: every change to what
// the library file holds of a book, shelf or subscription takes the next
// number, so that a save can tell whether anything changed since the last.
std::uint64_t NextRevision();
std::uint64_t CurrentRevision();

}  // namespace lt::library
