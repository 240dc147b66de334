// The subscription check's rules without threads or windows: offers
// (Downloadable), the title and local file name of an address, and the scan
// of one subscription's list text against the addresses already known.
// Lists come from outside: their size, line length and contents are checked
// before any line is used.
#pragma once
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class InfoCategory;

namespace lt::library {

// One offer of a check, or one queued or running download.
struct Downloadable {
  std::string bookURL;
  std::optional<std::string> paramData;
  std::string bookPath;
  std::string bookTitle;
  std::string bookPublisher;
  std::string subscriptionID;
  std::string infoURL;
  std::string thumbURL;
  std::optional<int> willDownload;  // 1 = ticked in the download panel
  bool resumeExisting = false;
  bool willRead = false;
  // Queued by a check, not asked for by the user: what goes wrong is told
  // by a notice that holds nothing up.
  bool background = false;
};

// Bounds of a subscription list.
inline constexpr std::size_t kMaxListBytes = std::size_t{8} << 20;
inline constexpr std::size_t kMaxListLine = 64 * 1024;
// Only the first fields of a line have a meaning.
inline constexpr std::size_t kListColumns = 7;

// The extension of the address's last component (after its last '.'), "" for none.
std::string AddressExtension(std::string_view address);
bool HasExtension(std::string_view address, std::string_view extension);  // any case
// The file name of a package (".opz") or package-document (".opf") address
// without its extension; none for other addresses.
std::optional<std::string> getTitleFromURL(std::string_view address);
// Longest local file name: the body is written to "<name>.part" first, and
// that name too must fit the file system's 255 bytes.
inline constexpr std::size_t kMaxLocalName = 250;
// The local file name of a package address: stem "@" rest "." extension, made
// safe to use as one file name (no '/', no NUL, no leading '.', at most
// kMaxLocalName bytes).
std::string createLocalFileName(std::string_view address);
// The local name numbered n (2, 3...) for a name another address or a file
// has taken: "-n" before its extension, the part before cut so that the
// whole stays within kMaxLocalName bytes.
std::string numberedLocalName(std::string_view name, unsigned n);

// Addresses known to the check (books of the library and offers found so
// far), compared ignoring ASCII case. Each is kept as a 64-bit hash of its
// lower-case form in one flat table, so that the snapshot of a large library
// is small and quick to make; two different addresses share a hash with a
// chance of about one in 10^19.
class KnownAddresses {
 public:
  void add(std::string_view address);
  // Every book's address on the shelf and the shelves below it.
  void addLibrary(const InfoCategory& shelf);
  bool contains(std::string_view address) const;
  void reserve(std::size_t count);
  std::size_t size() const { return m_count; }

 private:
  void Grow(std::size_t slots);
  std::size_t Find(std::uint64_t hash) const;

  std::vector<std::uint64_t> m_slots;  // open addressing; 0 marks an empty slot
  std::size_t m_count = 0;
};

// What one list line asks for: an offer, or an online book read from an OPF
// package document (its line's fields, with the subscription's id and publisher).
struct CheckFinding {
  bool isOffer = true;
  Downloadable offer;
  std::vector<std::string> fields;
  std::string subscriptionID, publisher;
};

// The subscription's identity as the check uses it.
struct SubscriptionInfo {
  std::string publisher, subscriptionID, url;
};

// Why a list was not used; None when it was scanned.
enum class ListProblem { None, TooLarge, NulByte, NotAList, LineTooLong };
const char* DescribeListProblem(ListProblem problem);

// Checks a fetched list and turns it into UTF-8 text (Windows-1252 when the
// bytes are not valid UTF-8); None when it may be scanned.
ListProblem PrepareListText(std::string_view bytes, std::string& text);
// The same without a copy: text is bytes itself when they are UTF-8,
// otherwise the converted text held in converted.
ListProblem PrepareListView(std::string_view bytes, std::string& converted, std::string_view& text);

// Splits one line at every ',' (no quoting); keeps the first kListColumns
// fields and counts them all.
struct ListLine {
  std::vector<std::string> fields;
  std::size_t count = 0;
};
ListLine SplitListLine(std::string_view line);

// Applies the list rules to every line of text in order while go holds;
// known grows with every new address. Sets hasNewBook when a line names a
// new address.
void ScanList(std::string_view text, const SubscriptionInfo& subscription, KnownAddresses& known,
              std::vector<CheckFinding>& findings, bool& hasNewBook,
              const std::atomic<bool>* go = nullptr);

// A subscription naming one package: its offer, unless known. None when the
// address is not a package address.
bool ScanSinglePackage(const SubscriptionInfo& subscription, KnownAddresses& known,
                       std::vector<CheckFinding>& findings, bool& hasNewBook);

// An address with user, password and query removed, for log lines.
std::string LoggableAddress(std::string_view address);

}  // namespace lt::library
