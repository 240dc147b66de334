/*
 * Finds the books a subscription offers that the library does not have yet, and names the local
 * files they are stored under. KnownAddresses holds a hash of each address already owned or
 * already reported, and the two scans both consult and extend it, so filling it from the library
 * has to come before scanning. ScanSinglePackage handles a subscription whose own address is a
 * package, while ScanList walks list text line by line, as PrepareListView or PrepareListText
 * delivers it. Both append to the caller's findings and only ever raise hasNewBook, so one set of
 * results can span several subscriptions.
 */
#include "library/app/SubscriptionCheck.h"

#include <glib.h>

#include <algorithm>
#include <cstring>

#include "library/InfoCategory.h"
#include "platform/Encoding.h"

namespace lt::library {

namespace {

// g_ascii_tolower ignores the locale and leaves bytes above 0x7F alone, so UTF-8 sequences
// survive.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = g_ascii_tolower(c);
  return out;
}

// An address ending in '/' gives an empty component.
std::string_view LastComponent(std::string_view address) {
  std::size_t slash = address.rfind('/');
  return slash == std::string_view::npos ? address : address.substr(slash + 1);
}

// Spaces, tabs and line ends removed from both ends.
std::string Trim(std::string_view text) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

// The plain search comes first so that an address without ".opz" is turned away before
// HasExtension builds its lower-case strings.
bool IsPackageAddress(std::string_view address) {
  return address.find(".opz") != std::string_view::npos && HasExtension(address, "opz");
}

// Cuts text to at most limit bytes without splitting a UTF-8 sequence.
void CutUtf8(std::string& text, std::size_t limit) {
  if (text.size() <= limit) return;
  // text[end] is the first byte to go; while it is a continuation byte the cut would fall inside a
  // character, so it moves left. "abcé" is five bytes; with limit 4 the cut moves to 3 and leaves
  // "abc".
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
}

bool IsAscii(std::string_view bytes) {
  // All bytes are ORed together and the top bits tested once at the end. The leftover bytes land
  // in the lowest byte of the word, which the mask covers too.
  std::uint64_t any = 0;
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    any |= word;
  }
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & 0x8080808080808080ULL) == 0;
}

}  // namespace

// Only the last path component counts, so "a.b/c" has no extension. A query is not cut off:
// "x.opz?y" yields "opz?y".
std::string AddressExtension(std::string_view address) {
  std::string_view name = LastComponent(address);
  std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? "" : std::string(name.substr(dot + 1));
}

bool HasExtension(std::string_view address, std::string_view extension) {
  return Lower(AddressExtension(address)) == Lower(extension);
}

// The title is the text between the last '/' before the extension and the extension itself:
// "host/a/Book.opz" gives "Book".
std::optional<std::string> getTitleFromURL(std::string_view address) {
  for (const char* ext : {"opz", "opf"}) {
    const std::string mark = std::string(".") + ext;
    std::size_t at = address.rfind(mark);
    if (at == std::string_view::npos || !HasExtension(address, ext)) continue;
    std::size_t slash = address.rfind('/', at);
    std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    return std::string(address.substr(start, at - start));
  }
  return std::nullopt;
}

std::string createLocalFileName(std::string_view address) {
  std::string_view trimmed = address;
  while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::string_view last = LastComponent(trimmed);
  const std::size_t dot = last.rfind('.');
  std::string stem(dot == std::string_view::npos ? last : last.substr(0, dot));
  std::string extension(dot == std::string_view::npos ? "" : last.substr(dot + 1));

  std::string_view rest = address;
  if (std::size_t at = address.find("http://"); at != std::string_view::npos)
    rest = address.substr(at + 7);
  else if (std::size_t at2 = address.find("https://"); at2 != std::string_view::npos)
    rest = address.substr(at2 + 8);
  // Searching for an empty component would match at 0 and drop the whole middle part, hence the
  // test.
  if (!last.empty())
    if (std::size_t cut = rest.find(last); cut != std::string_view::npos)
      rest = rest.substr(0, cut);
  std::string middle(rest);
  for (char& c : middle)
    if (c == '/' || c == '.') c = '_';

  // One file name: no separators, no NUL, never hidden, at most kMaxLocalName bytes.
  auto clean = [](std::string& s) {
    for (char& c : s)
      if (c == '/' || c == '\0') c = '_';
  };
  clean(stem);
  clean(middle);
  clean(extension);
  // With the dot, the suffix is now at most 33 bytes; the unsigned subtraction below relies on
  // kMaxLocalName being no smaller than that.
  CutUtf8(extension, 32);
  std::string suffix = extension.empty() ? "" : "." + extension;
  std::string name = stem + "@" + middle;
  CutUtf8(name, kMaxLocalName - suffix.size());
  name += suffix;
  if (name[0] == '.') name[0] = '_';
  return name;
}

std::string numberedLocalName(std::string_view name, unsigned n) {
  const std::size_t dot = name.rfind('.');
  // The extension is what follows the last '.' after the "@" part.
  const bool hasExtension = dot != std::string_view::npos && dot > 0 &&
                            (name.rfind('@') == std::string_view::npos || dot > name.rfind('@'));
  const std::string suffix =
      "-" + std::to_string(n) + (hasExtension ? std::string(name.substr(dot)) : "");
  std::string stem(hasExtension ? name.substr(0, dot) : name);
  // The stem gives way, never the number, so different n stay distinguishable even when the name
  // is already at full length.
  CutUtf8(stem, kMaxLocalName > suffix.size() ? kMaxLocalName - suffix.size() : 0);
  return stem + suffix;
}

namespace {

// ASCII upper-case letters of eight bytes turned to lower case at once.
inline std::uint64_t LowerWord(std::uint64_t x) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  // With the top bits cleared, no byte sum exceeds 0xBE, so nothing carries into the neighbouring
  // byte.
  const std::uint64_t seven = x & ~kHigh;
  const std::uint64_t aboveZ = seven + kOnes * (0x7F - 'Z');
  const std::uint64_t fromA = seven + kOnes * (0x80 - 'A');
  // A byte's top bit is set here only for 'A' to 'Z'. 'A' (0x41) reaches 0x80 in fromA and 0x66 in
  // aboveZ, so it counts; '[' (0x5B) reaches 0x80 in aboveZ and drops out. ~x excludes bytes that
  // are not ASCII.
  const std::uint64_t upper = fromA & ~aboveZ & ~x & kHigh;
  // 0x80 shifted right by two is 0x20, the bit that separates 'A' from 'a'.
  return x | (upper >> 2);
}

inline std::uint64_t Mix(std::uint64_t h, std::uint64_t word) {
  h ^= word;
  h *= 0x9E3779B97F4A7C15ULL;
  // Multiplying carries changes only upwards; the shift brings high bits back down to the low ones
  // that pick the slot.
  return h ^ (h >> 29);
}

// The hash of the address in lower case, never 0.
std::uint64_t LowerHash(std::string_view text) {
  // Two lanes of eight bytes each, so that the multiplications overlap.
  std::uint64_t h = 0xCBF29CE484222325ULL ^ text.size(), g = 0x84222325CBF29CE4ULL;
  std::size_t i = 0;
  for (; i + 16 <= text.size(); i += 16) {
    std::uint64_t a, b;
    std::memcpy(&a, text.data() + i, 8);
    std::memcpy(&b, text.data() + i + 8, 8);
    h = Mix(h, LowerWord(a));
    g = Mix(g, LowerWord(b));
  }
  h ^= g * 0xC2B2AE3D27D4EB4FULL;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    h = Mix(h, LowerWord(word));
  }
  if (i < text.size()) {
    // The last one to seven bytes are padded with zeros; the length mixed into the seed tells such
    // a tail from one with real NUL bytes.
    std::uint64_t word = 0;
    std::memcpy(&word, text.data() + i, text.size() - i);
    h = Mix(h, LowerWord(word));
  }
  h *= 0xFF51AFD7ED558CCDULL;
  h ^= h >> 32;
  // 0 marks an empty slot in KnownAddresses, so it cannot serve as a hash.
  return h ? h : 1;
}

}  // namespace

// Picks the smallest power of two that count fills to at most three quarters: 96 addresses fit 128
// slots, 97 need 256. The table never shrinks.
void KnownAddresses::reserve(std::size_t count) {
  std::size_t slots = 16;
  while (slots * 3 < count * 4) slots *= 2;
  if (slots > m_slots.size()) Grow(slots);
}

// slots must be a power of two, since Find wraps with a mask. The hashes are placed anew because
// their positions depend on the table size; m_count stays as it was.
void KnownAddresses::Grow(std::size_t slots) {
  std::vector<std::uint64_t> old;
  old.swap(m_slots);
  m_slots.assign(slots, 0);
  for (std::uint64_t hash : old)
    if (hash) m_slots[Find(hash)] = hash;
}

// Linear probing: returns the slot holding the hash, or the empty one where it belongs. The table
// must not be empty and needs at least one free slot, or the search would not end.
std::size_t KnownAddresses::Find(std::uint64_t hash) const {
  const std::size_t mask = m_slots.size() - 1;
  std::size_t at = hash & mask;
  while (m_slots[at] && m_slots[at] != hash) at = (at + 1) & mask;
  return at;
}

void KnownAddresses::add(std::string_view address) {
  // Growing at three quarters full keeps free slots for Find. The first add makes 16 slots, and
  // the thirteenth address doubles them to 32.
  if ((m_count + 1) * 4 > m_slots.size() * 3) Grow(std::max<std::size_t>(16, m_slots.size() * 2));
  const std::uint64_t hash = LowerHash(address);
  std::uint64_t& slot = m_slots[Find(hash)];
  if (slot) return;  // known already
  slot = hash;
  ++m_count;
}

void KnownAddresses::addLibrary(const InfoCategory& shelf) {
  for (const auto& book : shelf.books())
    if (const auto& url = book->url()) add(*url);
  for (const auto& child : shelf.children()) addLibrary(*child);
}

bool KnownAddresses::contains(std::string_view address) const {
  // Find would index into nothing before the first add or reserve.
  if (m_slots.empty()) return false;
  return m_slots[Find(LowerHash(address))] != 0;
}

const char* DescribeListProblem(ListProblem problem) {
  switch (problem) {
    case ListProblem::None:
      return "none";
    case ListProblem::TooLarge:
      return "list larger than 8 MB";
    case ListProblem::NulByte:
      return "list holds NUL bytes";
    case ListProblem::NotAList:
      return "a web page, not a list";
    case ListProblem::LineTooLong:
      return "a line longer than 64 KB";
  }
  return "";
}

// On success text points into either bytes or converted, so both must outlive it; on a problem
// text is left untouched.
ListProblem PrepareListView(std::string_view bytes, std::string& converted,
                            std::string_view& text) {
  if (bytes.size() > kMaxListBytes) return ListProblem::TooLarge;
  if (bytes.find('\0') != std::string_view::npos) return ListProblem::NulByte;
  std::size_t first = bytes.find_first_not_of(" \t\r\n");
  if (first != std::string_view::npos && bytes[first] == '<') return ListProblem::NotAList;
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    // The length leaves out the line feed but counts a carriage return before it.
    if (end - start > kMaxListLine) return ListProblem::LineTooLong;
    start = end + 1;
  }
  if (IsAscii(bytes) || lt::text::IsValidUtf8(bytes)) {
    text = bytes;
  } else {
    // Bytes that are not valid UTF-8 are taken as Windows-1252.
    converted = lt::text::EncodeUtf8(lt::text::DecodeCp1252(bytes));
    text = converted;
  }
  return ListProblem::None;
}

ListProblem PrepareListText(std::string_view bytes, std::string& text) {
  std::string converted;
  std::string_view view;
  const ListProblem problem = PrepareListView(bytes, converted, view);
  if (problem == ListProblem::None) text.assign(view);
  return problem;
}

// Fields past kListColumns are dropped but still counted. Commas have no quoting, and empty fields
// are kept: "a,,b" gives three.
ListLine SplitListLine(std::string_view line) {
  ListLine out;
  std::size_t start = 0;
  for (;;) {
    std::size_t comma = line.find(',', start);
    std::string_view field =
        line.substr(start, comma == std::string_view::npos ? line.npos : comma - start);
    if (out.fields.size() < kListColumns) out.fields.emplace_back(field);
    ++out.count;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

// True means the subscription's address is itself a package, whether or not the book is new; only
// a new one adds a finding.
bool ScanSinglePackage(const SubscriptionInfo& subscription, KnownAddresses& known,
                       std::vector<CheckFinding>& findings, bool& hasNewBook) {
  if (!IsPackageAddress(subscription.url)) return false;
  if (known.contains(subscription.url)) return true;
  hasNewBook = true;
  CheckFinding finding;
  finding.offer.bookURL = subscription.url;
  finding.offer.bookTitle = getTitleFromURL(subscription.url).value_or("");
  finding.offer.bookPublisher = subscription.publisher;
  finding.offer.subscriptionID = subscription.subscriptionID;
  finding.offer.willDownload = 0;
  known.add(subscription.url);
  findings.push_back(std::move(finding));
  return true;
}

void ScanList(std::string_view text, const SubscriptionInfo& subscription, KnownAddresses& known,
              std::vector<CheckFinding>& findings, bool& hasNewBook, const std::atomic<bool>* go) {
  // Room for a finding on every line (up to a bound): findings are large,
  // and moving them at each growth would cost more than the lines themselves.
  const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  findings.reserve(findings.size() + std::min<std::size_t>(lines, 4096));
  for (std::size_t start = 0; start <= text.size();) {
    // A stop keeps the findings made so far; a null go means the scan runs to the end.
    if (go && !go->load(std::memory_order_relaxed)) return;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Lists written with CR LF: the CR is no part of the last field.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // The address alone decides whether the line is read any further.
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) continue;
    const std::string_view address = line.substr(0, comma);
    if (known.contains(address)) continue;
    hasNewBook = true;
    const bool package = IsPackageAddress(address);
    if (!package && !HasExtension(address, "opf")) continue;
    // Added at once, so a repeat of the address further down the list is not reported again.
    known.add(address);
    ListLine split = SplitListLine(line);
    auto& f = split.fields;
    CheckFinding& finding = findings.emplace_back();
    if (package) {
      Downloadable& offer = finding.offer;
      if (split.count == 2) {
        offer.subscriptionID = subscription.subscriptionID;
        offer.bookPublisher = subscription.publisher;
        offer.bookTitle = getTitleFromURL(address).value_or("");
        offer.willDownload = 0;
      } else {
        offer.subscriptionID = subscription.subscriptionID;
        // The comma found above ensures two fields and the branch rules out exactly two, so there
        // is a third.
        offer.bookPublisher = std::move(f[2]);
        if (split.count > 3) offer.subscriptionID = std::move(f[3]);
        if (split.count > 4)
          offer.bookTitle = f[4].empty() ? getTitleFromURL(address).value_or("") : std::move(f[4]);
        if (split.count > 5 && !f[5].empty()) offer.infoURL = std::move(f[5]);
        if (split.count > 6) offer.thumbURL = Trim(f[6]);
        offer.willDownload = 1;
      }
      offer.bookURL = std::move(f[0]);
    } else {
      // An "opf" line is handed on as its raw fields rather than as an offer.
      finding.isOffer = false;
      finding.fields = std::move(f);
      finding.subscriptionID = subscription.subscriptionID;
      finding.publisher = subscription.publisher;
    }
  }
}

std::string LoggableAddress(std::string_view address) {
  std::string out(address.substr(0, address.find_first_of("?#")));
  std::size_t scheme = out.find("://");
  std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
  std::size_t hostEnd = out.find('/', hostStart);
  std::size_t at = out.rfind('@', hostEnd == std::string::npos ? out.npos : hostEnd);
  if (at != std::string::npos && at >= hostStart) out.erase(hostStart, at + 1 - hostStart);
  return out;
}

}  // namespace lt::library
