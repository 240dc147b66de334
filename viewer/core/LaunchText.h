// The launch-parameter text the viewer and the library manager hand each
// other with a book: tokens separated by the byte 0x01, read in pairs of a
// key and its value. The writer, the splitter and the two walks (the
// viewer's, which skips the value of a key it knows, and the library
// manager's, which looks at every token as a possible key) live here so that
// both programs read the text the same way.
#pragma once
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lt::launch {

inline constexpr char kDelimiter = '\x01';
// Bounds on outside text: bytes read (the rest is ignored) and tokens walked.
inline constexpr std::size_t kMaxTextBytes = 64 * 1024;
inline constexpr std::size_t kMaxTokens = 4096;

// Keys and values in order, 0x01 between every two tokens and none after
// the last. A 0x01 inside a key or value is dropped, so that no value can
// add pairs of its own.
std::string WriteText(const std::vector<std::pair<std::string, std::string>>& pairs);

// The tokens between the 0x01 bytes, empty ones kept, each decoded (UTF-8
// when valid, else Windows-1252) and given as UTF-8. An empty text has none.
std::vector<std::string> SplitTokens(std::string_view text);

// Keys compare without regard to ASCII case.
bool SameKey(std::string_view a, std::string_view b);

// The viewer's walk: a token equal to one of keys takes the next token as
// its value and the walk goes on after it; any other token is passed over
// alone; a key given twice keeps its last value. Results are keyed by the
// spelling in keys; a key without a value is absent.
std::map<std::string, std::string> ReadKnownKeys(std::string_view text,
                                                 const std::vector<std::string>& keys);

// The library manager's walk: every token position, values included, is
// looked at as a key. values: the token after each key found (the last one
// wins); seen: every key found, also as the last token.
struct TokenScan {
  std::map<std::string, std::string> values;
  std::set<std::string> seen;
};
TokenScan ScanEveryToken(std::string_view text, const std::vector<std::string>& keys);

// A decimal page number read as the platform's string-to-integer
// conversion does (leading blanks, a sign, the leading digits; 0 when none);
// anything below 1 means no page and gives -1.
int ReadPageNumber(std::string_view value);

// What the viewer reads from a request: open documents ("DisplayURL",
// "SubID", "LibraryID", "UID") or GetURL (those and "PN").
struct ViewerParams {
  std::string subID, libraryID, uid, displayURL;
  int page = -1;
};
ViewerParams ReadOpenDocumentsParams(std::string_view text);
ViewerParams ReadGetURLParams(std::string_view text);

// The viewer's report to the library manager: the five pairs in order.
std::string WriteViewerReport(std::string_view subID, std::string_view libraryID,
                              std::string_view uid, std::string_view status,
                              std::string_view thumbnailURL);

// The library manager's view of a report: a status report (it names
// "OpenBookStatus", or "thumbnailurl" with a token after it), whether it says the book was closed
// ("no" in any case), and the thumbnail value.
struct StatusReport {
  bool isStatusReport = false;
  bool closed = false;
  std::string thumbnailURL;
};
StatusReport ReadStatusReport(std::string_view text);

}  // namespace lt::launch
