// Writes XML property-list text piece by piece, laid out as the property-list
// library lays out a whole tree (tab indentation, base64 data in lines whose
// length depends on the depth), so that the library file can be put together
// from pieces made at different times and still read like one written whole.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lt::library {

class PlistText {
 public:
  // Elements start at the given depth (0: the top-level dictionary).
  explicit PlistText(int depth = 0) : m_depth(depth) {}

  // The text written so far.
  std::string& text() { return m_out; }

  // The lines before and after the top-level element.
  static constexpr std::string_view kHead =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n";
  static constexpr std::string_view kTail = "</plist>\n";

  void BeginDict() { Open("<dict>"); }
  void EndDict() { Close("</dict>"); }
  void BeginArray() { Open("<array>"); }
  void EndArray() { Close("</array>"); }
  void EmptyArray() { Line("<array/>"); }

  void Key(std::string_view key);
  // Text as XML can hold it (the caller has cleaned it); &, < and > are escaped.
  void String(std::string_view text);
  void Data(std::string_view bytes);
  void Integer(std::int64_t value);
  void Real(double value);
  void Bool(bool value) { Line(value ? "<true/>" : "<false/>"); }
  // Seconds since 2001-01-01 00:00:00 UTC, written to the second.
  void Date(std::int64_t seconds);
  void IntegerArray(const std::vector<std::int32_t>& values);

 private:
  void Indent() { m_out.append(static_cast<std::size_t>(m_depth), '\t'); }
  void Line(std::string_view element) {
    Indent();
    m_out.append(element);
    m_out.push_back('\n');
  }
  void Open(std::string_view element) {
    Line(element);
    ++m_depth;
  }
  void Close(std::string_view element) {
    --m_depth;
    Line(element);
  }

  int m_depth;
  std::string m_out;
};

}  // namespace lt::library
