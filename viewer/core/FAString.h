// CFAString: the viewer's string value type. A PPx::CFString (UTF-16 units)
// with a C-string-like interface: search, replace-all, substrings, ASCII case,
// trimming, URL escaping, number tests and conversions, and a C string in the
// system encoding. Every index and count is in UTF-16 units.
#pragma once
#include <memory>

#include "platform/CFString.h"

class CFAString : public PPx::CFString {
 public:
  CFAString() = default;
  CFAString(const char* cstr);                        // system encoding; null gives ""
  CFAString(const unsigned char* bytes, int length);  // length bytes, system encoding
  CFAString(char c);                                  // one ASCII character; 0 gives ""
  CFAString(const PPx::CFString& other);
  CFAString(const CFAString& other);  // the C-string buffer is never copied
  CFAString(CFAString&& other) noexcept;
  CFAString(const unsigned short* units, int count);
  explicit CFAString(std::u16string units) : PPx::CFString(std::move(units)) {}
  ~CFAString() override;

  CFAString& operator=(const char* cstr);
  CFAString& operator=(char c);
  CFAString& operator=(const PPx::CFString& other);
  CFAString& operator=(const CFAString& other);  // keeps this string's buffer
  CFAString& operator=(CFAString&& other) noexcept;

  CFAString& operator+=(const PPx::CFString& other);
  CFAString& operator+=(char c);

  // The unit at index; PPx::Exception outside 0 .. length-1.
  unsigned short At(unsigned int index) const;
  unsigned short operator[](int index) const;
  // Replaces the unit at index by the ASCII character c.
  void SetAt(unsigned int index, char c);

  // The whole text as a NUL-terminated C string in the system encoding,
  // in a buffer this string owns until the next Ascii() or its destruction.
  char* Ascii();
  explicit operator char*() { return Ascii(); }

  // Bytes the text takes in the encoding (stops at the first character the
  // encoding cannot express); no terminator counted.
  long GetStringByteLength(unsigned long encoding) const;
  // Index of the first unit above U+00FF; length + 1 when none; -1 when empty.
  int GetUnicodeIndex() const;

  // Editing in place; each returns the string.
  CFAString& Append(const PPx::CFString& text);
  CFAString& Append(char c);
  CFAString& Insert(unsigned int index, const PPx::CFString& text);  // index 0 .. length
  CFAString& Insert(unsigned int index, char c);
  // Replaces count units from index (clipped at the end) by the text.
  CFAString& Replace(unsigned int index, unsigned int count, const PPx::CFString& text);
  CFAString& Replace(unsigned int index, unsigned int count, char c);
  // Deletes count units from index, clipped at the end.
  CFAString& Remove(unsigned int index, unsigned int count);
  // Replace-all, exact matching; inserted text is never searched again.
  CFAString& Replace(const PPx::CFString& oldText, const PPx::CFString& newText);
  CFAString& Replace(char oldChar, const PPx::CFString& newText);
  CFAString& Replace(char oldChar, char newChar);
  // Remove-all; the search resumes where the removed text was.
  CFAString& Remove(const PPx::CFString& text, bool caseSensitive = true);
  CFAString& Remove(char c);

  // First occurrence at or after start (-1 means 0), or -1. caseSensitive
  // false ignores case. An empty needle is never found.
  int Find(const PPx::CFString& text, int start = -1, bool caseSensitive = true) const;
  int Find(char c, int start = -1, bool caseSensitive = true) const;
  // Start of the last occurrence lying wholly before end (end < 0: the
  // length), or -1.
  int FindRev(const PPx::CFString& text, int end = -1, bool caseSensitive = true) const;
  int FindRev(char c, int end = -1, bool caseSensitive = true) const;
  // Number of occurrences, overlapping ones included.
  int Contains(const PPx::CFString& text, bool caseSensitive = true) const;
  int Contains(char c, bool caseSensitive = true) const;

  CFAString Mid(unsigned int index, unsigned int count) const;
  CFAString Left(unsigned int count) const;
  CFAString Right(unsigned int count) const;
  CFAString Upper() const;                   // ASCII letters only
  CFAString Lower() const;                   // ASCII letters only
  CFAString StripWhiteSpace() const;         // without leading/trailing blanks and tabs
  CFAString SimplifyWhiteSpace() const;      // stripped, runs of blanks made one blank
  CFAString ConvertToInternetUrl() const;    // stripped, blanks as "%20"
  CFAString ConvertFromInternetUrl() const;  // stripped, percent escapes decoded

  bool IsDigit() const;      // stripped text of digits and points, optional sign first
  bool IsHexNumber() const;  // stripped text of hexadecimal digits, optional sign first
  int ToInt() const;
  unsigned int ToUInt() const;
  long ToLong() const;
  unsigned long ToULong() const;
  double ToDouble() const;  // the leading number, 0.0 when there is none

  static bool IsLetter(char c);  // A-Z, a-z
  static bool IsDigit(char c);   // 0-9
  static bool IsNumber(char c);  // a hexadecimal digit

  // -1, 0 or 1; caseSensitive false ignores case.
  int Compare(const PPx::CFString& other, bool caseSensitive = true) const;

 private:
  std::unique_ptr<char[]> m_ascii;
};

CFAString operator+(const char* a, const CFAString& b);
CFAString operator+(const CFAString& a, const CFAString& b);
CFAString operator+(const CFAString& a, const char* b);
