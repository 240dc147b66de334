// A property-list tree read from XML with expat, for the library file: much
// faster than the property-list library's own reader on a large library,
// and able to hand each element of one array to a caller as soon as it is
// read, so that a library of many books never holds all their trees at once.
#pragma once
#include <plist/plist.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace lt::library {

struct PlistNode {
  plist_type type = PLIST_NONE;
  // A string's text, a data element's decoded bytes.
  std::string text;
  // An integer's value (an unsigned one beyond the signed range wraps, as
  // the property-list library keeps it), a date's seconds since 2001-01-01.
  std::int64_t integer = 0;
  // A real's value, a date's microseconds.
  double real = 0;
  bool boolean = false;
  // An array's elements, a dictionary's values in the order of keys.
  std::vector<PlistNode> items;
  std::vector<std::string> keys;

  // A dictionary's value for key (the first of equal keys); null for none.
  const PlistNode* Get(std::string_view key) const;
};

// Called with each dictionary of the array that the top dictionary holds
// under `streamKey`, as it is read; it is not kept in the tree.
using PlistElementSink = std::function<void(const PlistNode&)>;

// Elements nested below <plist> that a read accepts by default.
inline constexpr int kMaxPlistDepth = 512;

// Reads an XML property list; false for text that is not well-formed XML,
// not a property list, holds a value of a dictionary without its key, or
// nests its elements deeper than maxDepth below <plist>.
bool ReadPlistXml(std::string_view xml, PlistNode& root, std::string_view streamKey = {},
                  const PlistElementSink& sink = {}, int maxDepth = kMaxPlistDepth);

// The same read given the text a piece at a time, as it comes from a file,
// so that a large file is never held whole. Feed answers false once the
// text cannot be a property list (the read then ends); End, after the last
// piece, answers what ReadPlistXml would have for the whole text.
class PlistXmlReader {
 public:
  PlistXmlReader(PlistNode& root, std::string_view streamKey = {},
                 const PlistElementSink& sink = {}, int maxDepth = kMaxPlistDepth);
  ~PlistXmlReader();
  PlistXmlReader(const PlistXmlReader&) = delete;
  PlistXmlReader& operator=(const PlistXmlReader&) = delete;

  bool Feed(std::string_view piece);
  bool End();

 private:
  struct State;
  bool Parse(std::string_view piece, bool last);
  std::unique_ptr<State> m_state;
  PlistElementSink m_sink;
  bool m_ok = true;
};

// The same tree from the property-list library's.
PlistNode PlistNodeFrom(plist_t node);

}  // namespace lt::library
