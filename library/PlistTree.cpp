/*
 * Builds PlistNode trees, either from XML through expat's callbacks or by copying a tree of the
 * property-list library. For XML, a start tag pushes a node on a stack, character data gathers in
 * one shared buffer, and the end tag pops the node, converts the buffer and attaches the node to
 * its parent or hands it to the sink. The caller feeds pieces in order and then calls End; the
 * root is filled in only when the top element closes. Once a step fails, all later calls answer
 * false.
 */
#include "library/PlistTree.h"

#include <expat.h>
#include <glib.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace lt::library {

namespace {

// Seconds between 1970-01-01 and 2001-01-01.
constexpr std::int64_t kPlistEpoch = 978307200;

std::string_view Trimmed(std::string_view s) {
  const char* ws = " \t\r\n";
  const std::size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// Tries the signed range first and the unsigned one on failure, so 18446744073709551615 is kept as
// -1. Text without a leading number gives 0.
std::int64_t ParseInteger(std::string_view text) {
  text = Trimmed(text);
  std::int64_t value = 0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc())
    return value;
  std::uint64_t wide = 0;
  std::from_chars(text.data(), text.data() + text.size(), wide);
  return static_cast<std::int64_t>(wide);
}

double ParseReal(std::string_view text) {
  text = Trimmed(text);
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Fewer than six readable fields give 0, which is also the value of 2001-01-01 00:00:00. As an
// example, 2001-01-02T00:00:00Z gives 86400.
std::int64_t ParseDate(std::string_view text) {
  const std::string s(Trimmed(text));
  std::tm tm{};
  if (std::sscanf(s.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                  &tm.tm_min, &tm.tm_sec) != 6)
    return 0;
  // A tm counts years from 1900 and months from 0; timegm then takes the fields as UTC, whatever
  // the local time zone.
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return static_cast<std::int64_t>(timegm(&tm)) - kPlistEpoch;
}

std::string DecodeBase64(const std::string& text) {
  // Room for the most the decoder can write: 8 characters get 9 bytes and decode to 6 at most.
  // Line breaks and tabs inside the data are skipped by the decoder, and the resize below drops
  // what was not used.
  std::string out((text.size() / 4 + 1) * 3, '\0');
  gint state = 0;
  guint save = 0;
  const gsize n = g_base64_decode_step(text.data(), text.size(),
                                       reinterpret_cast<guchar*>(out.data()), &state, &save);
  out.resize(n);
  return out;
}

plist_type TypeOf(const char* name, bool& scalar) {
  struct Kind {
    const char* name;
    plist_type type;
    bool scalar;
  };
  static constexpr Kind kinds[] = {
      {"dict", PLIST_DICT, false},    {"array", PLIST_ARRAY, false}, {"key", PLIST_KEY, true},
      {"string", PLIST_STRING, true}, {"data", PLIST_DATA, true},    {"integer", PLIST_UINT, true},
      {"real", PLIST_REAL, true},     {"date", PLIST_DATE, true},    {"true", PLIST_BOOLEAN, true},
      {"false", PLIST_BOOLEAN, true},
  };
  for (const Kind& k : kinds)
    if (std::strcmp(name, k.name) == 0) {
      scalar = k.scalar;
      return k.type;
    }
  scalar = false;
  return PLIST_NONE;
}

struct Reader {
  XML_Parser parser = nullptr;
  std::string_view streamKey;
  const PlistElementSink* sink = nullptr;
  // The elements open below <plist>, innermost last; the text of a scalar.
  std::vector<PlistNode> open;
  std::string text;
  bool inPlist = false, done = false, failed = false;
  PlistNode* root = nullptr;
  std::size_t maxDepth = 0;

  // Expat may still deliver a few callbacks after it is told to stop, which is why the handlers
  // test failed before doing anything.
  void Fail() {
    failed = true;
    XML_StopParser(parser, XML_FALSE);
  }

  void Start(const char* name) {
    if (failed) return;
    if (!inPlist) {
      // The outermost element must be plist, and nothing may be opened again once the top element
      // has been read.
      if (std::strcmp(name, "plist") != 0 || done) return Fail();
      inPlist = true;
      return;
    }
    bool scalar = false;
    PlistNode node;
    node.type = TypeOf(name, scalar);
    // Too deep a tree would exhaust the stack as it is freed or walked.
    if (node.type == PLIST_NONE || done || open.size() >= maxDepth) return Fail();
    // Only "true" and "false" map to this type, so the first letter tells them apart.
    if (node.type == PLIST_BOOLEAN) node.boolean = name[0] == 't';
    text.clear();
    open.push_back(std::move(node));
  }

  void End(const char* name) {
    if (failed) return;
    // With no element open, the tag that closes can only be that of plist itself.
    if (open.empty()) {
      if (std::strcmp(name, "plist") == 0) inPlist = false;
      return;
    }
    // Taken off the stack before it is attached, so that open.back() below is the parent.
    PlistNode node = std::move(open.back());
    open.pop_back();
    switch (node.type) {
      case PLIST_KEY:
      case PLIST_STRING:
        node.text = std::move(text);
        break;
      case PLIST_DATA:
        node.text = DecodeBase64(text);
        break;
      case PLIST_UINT:
        node.integer = ParseInteger(text);
        break;
      case PLIST_REAL:
        node.real = ParseReal(text);
        break;
      case PLIST_DATE:
        node.integer = ParseDate(text);
        break;
      default:
        break;
    }
    // The text may have been moved from above, which leaves its content unspecified; clearing it
    // makes the buffer usable again.
    text.clear();
    if (open.empty()) {
      // The top element.
      if (node.type == PLIST_KEY) return Fail();
      *root = std::move(node);
      done = true;
      return;
    }
    PlistNode& parent = open.back();
    if (parent.type == PLIST_DICT) {
      if (node.type == PLIST_KEY) {
        // Keys and values must alternate: equal counts mean a key is due, one key more means a
        // value is due. Two keys in a row fail here with counts 1 and 0, and a value without a key
        // fails in the test below.
        if (parent.keys.size() != parent.items.size()) return Fail();
        parent.keys.push_back(std::move(node.text));
        return;
      }
      if (parent.keys.size() != parent.items.size() + 1) return Fail();
    } else if (parent.type == PLIST_ARRAY) {
      if (node.type == PLIST_KEY) return Fail();
      // An element of the array streamed to the sink.
      if (sink && *sink && open.size() == 2 && node.type == PLIST_DICT) {
        // The array is not attached to the top dictionary until it closes, so its own key is still
        // the last one and has no value yet. Streamed dictionaries are left out, so the array ends
        // up in the tree without them; elements of other types are kept in it as usual.
        const PlistNode& top = open.front();
        if (top.type == PLIST_DICT && top.keys.size() == top.items.size() + 1 &&
            top.keys.back() == streamKey) {
          (*sink)(node);
          return;
        }
      }
    } else {
      return Fail();  // a scalar holds no element
    }
    parent.items.push_back(std::move(node));
  }

  void Characters(const char* s, int length) {
    if (failed || open.empty()) return;
    const plist_type type = open.back().type;
    // Whitespace between the tags of a container carries no value.
    if (type == PLIST_DICT || type == PLIST_ARRAY || type == PLIST_BOOLEAN) return;
    // Expat may deliver one text in several calls, so each part is appended.
    text.append(s, static_cast<std::size_t>(length));
  }
};

}  // namespace

const PlistNode* PlistNode::Get(std::string_view key) const {
  if (type != PLIST_DICT) return nullptr;
  // A dictionary closed right after a key has one key more than values; the second bound makes
  // that key count as absent.
  for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i)
    if (keys[i] == key) return &items[i];
  return nullptr;
}

// Gives the type declared in the header the members of Reader, which is local to this file.
struct PlistXmlReader::State : Reader {};

PlistXmlReader::PlistXmlReader(PlistNode& root, std::string_view streamKey,
                               const PlistElementSink& sink, int maxDepth)
    : m_state(std::make_unique<State>()), m_sink(sink) {
  State& r = *m_state;
  // The caller's tree is emptied at once, so a failed read leaves no earlier content in it. The
  // reader keeps the address of root and only a view of streamKey, so both must outlive the
  // parsing.
  root = PlistNode{};
  r.root = &root;
  r.streamKey = streamKey;
  // Points at the member, not the parameter, so a temporary sink passed by the caller may go away
  // after construction.
  r.sink = &m_sink;
  r.maxDepth = static_cast<std::size_t>(std::max(maxDepth, 0));
  r.parser = maxDepth < 1 ? nullptr : XML_ParserCreate("UTF-8");
  // Without a parser m_ok is false, and Feed and End then answer without touching the null
  // pointer.
  if (!r.parser) {
    m_ok = false;
    return;
  }
  XML_SetUserData(r.parser, &r);
  XML_SetElementHandler(
      r.parser,
      [](void* p, const XML_Char* name, const XML_Char**) { static_cast<Reader*>(p)->Start(name); },
      [](void* p, const XML_Char* name) { static_cast<Reader*>(p)->End(name); });
  XML_SetCharacterDataHandler(r.parser, [](void* p, const XML_Char* s, int length) {
    static_cast<Reader*>(p)->Characters(s, length);
  });
  // A property list declares no entities: one that does is refused before
  // any expansion of them can grow.
  XML_SetEntityDeclHandler(r.parser, [](void* p, const XML_Char*, int, const XML_Char*, int,
                                        const XML_Char*, const XML_Char*, const XML_Char*,
                                        const XML_Char*) { static_cast<Reader*>(p)->Fail(); });
}

PlistXmlReader::~PlistXmlReader() {
  if (m_state->parser) XML_ParserFree(m_state->parser);
}

bool PlistXmlReader::Parse(std::string_view piece, bool last) {
  // A megabyte at a time: expat copies what it is given into a buffer of
  // its own, which so stays small however large the piece.
  constexpr std::size_t kStep = std::size_t{1} << 20;
  // The body runs at least once, because End passes an empty piece and expat must still be told
  // that the input is over.
  do {
    const std::size_t n = std::min(piece.size(), kStep);
    // Only the last step may be final: a last piece of 2.5 MB goes in as 1, 1 and 0.5 MB, and just
    // the third ends the document.
    const bool final = last && n == piece.size();
    m_ok = m_ok &&
           XML_Parse(m_state->parser, piece.data(), static_cast<int>(n),
                     final ? XML_TRUE : XML_FALSE) == XML_STATUS_OK &&
           !m_state->failed;
    piece.remove_prefix(n);
  } while (m_ok && !piece.empty());
  return m_ok;
}

bool PlistXmlReader::Feed(std::string_view piece) { return m_ok && Parse(piece, false); }

// The done test refuses a plist element with nothing in it, which is well-formed XML but has no
// top element.
bool PlistXmlReader::End() { return m_ok && Parse({}, true) && m_state->done; }

bool ReadPlistXml(std::string_view xml, PlistNode& root, std::string_view streamKey,
                  const PlistElementSink& sink, int maxDepth) {
  PlistXmlReader reader(root, streamKey, sink, maxDepth);
  return reader.Feed(xml) && reader.End();
}

// Copies recursively, so the result owns all its data and does not depend on node afterwards. A
// null node gives an empty PlistNode.
PlistNode PlistNodeFrom(plist_t node) {
  PlistNode out;
  if (!node) return out;
  out.type = plist_get_node_type(node);
  switch (out.type) {
    case PLIST_DICT: {
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        // A null key marks the end of the dictionary. The key is allocated for the caller and
        // freed here, while the value still belongs to node.
        if (!key) break;
        out.keys.emplace_back(key);
        std::free(key);
        out.items.push_back(PlistNodeFrom(value));
      }
      std::free(it);
      break;
    }
    case PLIST_ARRAY:
      for (std::uint32_t i = 0, n = plist_array_get_size(node); i < n; ++i)
        out.items.push_back(PlistNodeFrom(plist_array_get_item(node, i)));
      break;
    case PLIST_STRING:
    case PLIST_KEY: {
      std::uint64_t length = 0;
      const char* s = plist_get_string_ptr(node, &length);
      // Assigned with its length, so that zero bytes inside do not cut it short.
      if (s) out.text.assign(s, length);
      break;
    }
    case PLIST_DATA: {
      std::uint64_t length = 0;
      const char* s = plist_get_data_ptr(node, &length);
      if (s) out.text.assign(s, length);
      break;
    }
    case PLIST_UINT: {
      std::uint64_t v = 0;
      plist_get_uint_val(node, &v);
      out.integer = static_cast<std::int64_t>(v);
      break;
    }
    case PLIST_REAL:
      plist_get_real_val(node, &out.real);
      break;
    case PLIST_BOOLEAN: {
      std::uint8_t b = 0;
      plist_get_bool_val(node, &b);
      out.boolean = b != 0;
      break;
    }
    case PLIST_DATE: {
      std::int32_t sec = 0, usec = 0;
      plist_get_date_val(node, &sec, &usec);
      out.integer = sec;
      out.real = usec;
      break;
    }
    default:
      break;
  }
  return out;
}

}  // namespace lt::library
