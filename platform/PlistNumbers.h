// The property-list library reads <real> values with the C library's number
// parser, which follows the desktop's locale: under a German or Turkish one
// "0.625" reads as 0 (and a writer that formats with printf would write
// "0,625"). Every call into its readers and writers runs inside a
// PlainNumbers.
#pragma once
#include <locale.h>

namespace lt::plist {

// Gives the calling thread the "C" number format, and otherwise the locale
// it had, for its lifetime (uselocale: other threads keep theirs).
class PlainNumbers {
 public:
  PlainNumbers();
  ~PlainNumbers();
  PlainNumbers(const PlainNumbers&) = delete;
  PlainNumbers& operator=(const PlainNumbers&) = delete;

 private:
  locale_t m_Own = nullptr;
  locale_t m_Previous = nullptr;
};

}  // namespace lt::plist
