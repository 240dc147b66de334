/*
 * Builds and parses the flat key and value text. When reading, SplitTokens cuts and decodes the
 * text, one of the two walks matches the tokens against a key list, and ToParams or
 * ReadStatusReport turns the result into a struct. Map entries carry the spelling from the key
 * list and later lookups are case-sensitive, so a literal in a lookup must match its key list
 * exactly. The functions share no state.
 */
#include "viewer/core/LaunchText.h"

#include <climits>

#include "platform/Encoding.h"

namespace lt::launch {

namespace {

std::string WithoutDelimiter(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != kDelimiter) out += c;
  return out;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Points into keys, so the result must not outlive that vector.
const std::string* FindKey(const std::vector<std::string>& keys, std::string_view token) {
  for (const auto& k : keys)
    if (SameKey(k, token)) return &k;
  return nullptr;
}

}  // namespace

std::string WriteText(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [key, value] : pairs) {
    // After the first pair out holds at least one delimiter, so this is skipped only for the first
    // pair, even if its key and value are empty.
    if (!out.empty()) out += kDelimiter;
    out += WithoutDelimiter(key);
    out += kDelimiter;
    out += WithoutDelimiter(value);
  }
  return out;
}

std::vector<std::string> SplitTokens(std::string_view text) {
  std::vector<std::string> tokens;
  if (text.size() > kMaxTextBytes) text = text.substr(0, kMaxTextBytes);
  // A C string's end: what follows a NUL byte is not part of the text.
  if (auto nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
  if (text.empty()) return tokens;
  std::size_t start = 0;
  while (tokens.size() < kMaxTokens) {
    std::size_t end = text.find(kDelimiter, start);
    std::string_view token =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Decoding comes after the split, token by token, so one token that is not valid UTF-8 does
    // not change how the others are read.
    tokens.push_back(lt::text::EncodeUtf8(lt::text::DecodeSystem(token)));
    if (end == std::string_view::npos) break;
    // A delimiter at the very end sets start to text.size(), which find and substr accept: "a"
    // 0x01 gives "a" and an empty token.
    start = end + 1;
  }
  return tokens;
}

bool SameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::map<std::string, std::string> ReadKnownKeys(std::string_view text,
                                                 const std::vector<std::string>& keys) {
  std::map<std::string, std::string> values;
  std::vector<std::string> tokens = SplitTokens(text);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string* key = FindKey(keys, tokens[i]);
    if (!key) continue;
    if (i + 1 >= tokens.size()) break;  // a key that ends the text has no value
    // Stepping over the value keeps it from being read as a key: in DisplayURL, uid, UID, 7 the
    // value of DisplayURL is "uid" and UID is "7".
    values[*key] = tokens[++i];
  }
  return values;
}

TokenScan ScanEveryToken(std::string_view text, const std::vector<std::string>& keys) {
  TokenScan scan;
  std::vector<std::string> tokens = SplitTokens(text);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const std::string* key = FindKey(keys, tokens[i]);
    if (!key) continue;
    scan.seen.insert(*key);
    // i does not move past the value here, so OpenBookStatus, thumbnailurl, x gives OpenBookStatus
    // "thumbnailurl" and thumbnailurl "x".
    if (i + 1 < tokens.size()) scan.values[*key] = tokens[i + 1];
  }
  return scan;
}

// Reading stops at the first character that is not a digit: " 12abc" gives 12, while "-3", "0" and
// "abc" give -1.
int ReadPageNumber(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) negative = value[i++] == '-';
  long long n = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    n = n * 10 + (value[i] - '0');
    // Capping at each digit also keeps n * 10 within long long, however long the text is.
    if (n > INT_MAX) n = INT_MAX;  // saturates; more digits change nothing
  }
  if (negative || n < 1) return -1;
  return static_cast<int>(n);
}

namespace {

ViewerParams ToParams(const std::map<std::string, std::string>& values) {
  ViewerParams p;
  auto get = [&values](const char* key) {
    auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  };
  p.subID = get("SubID");
  p.libraryID = get("LibraryID");
  p.uid = get("UID");
  p.displayURL = get("DisplayURL");
  // Without PN the page keeps its default of -1, as it does for open documents, whose key list
  // lacks PN.
  if (auto it = values.find("PN"); it != values.end()) p.page = ReadPageNumber(it->second);
  return p;
}

}  // namespace

ViewerParams ReadOpenDocumentsParams(std::string_view text) {
  return ToParams(ReadKnownKeys(text, {"DisplayURL", "SubID", "LibraryID", "UID"}));
}

ViewerParams ReadGetURLParams(std::string_view text) {
  return ToParams(ReadKnownKeys(text, {"SubID", "LibraryID", "UID", "PN", "DisplayURL"}));
}

std::string WriteViewerReport(std::string_view subID, std::string_view libraryID,
                              std::string_view uid, std::string_view status,
                              std::string_view thumbnailURL) {
  return WriteText({{"SubID", std::string(subID)},
                    {"LibraryID", std::string(libraryID)},
                    {"UID", std::string(uid)},
                    {"OpenBookStatus", std::string(status)},
                    {"thumbnailurl", std::string(thumbnailURL)}});
}

StatusReport ReadStatusReport(std::string_view text) {
  TokenScan scan = ScanEveryToken(text, {"OpenBookStatus", "thumbnailurl"});
  StatusReport report;
  // "OpenBookStatus" counts also as the last token, "thumbnailurl" only
  // with a token after it.
  report.isStatusReport =
      scan.seen.count("OpenBookStatus") > 0 || scan.values.count("thumbnailurl") > 0;
  // When OpenBookStatus is the last token it has no value, so closed stays false although the text
  // counts as a status report.
  if (auto it = scan.values.find("OpenBookStatus"); it != scan.values.end())
    report.closed = SameKey(it->second, "no");
  if (auto it = scan.values.find("thumbnailurl"); it != scan.values.end())
    report.thumbnailURL = it->second;
  return report;
}

}  // namespace lt::launch
