// A subscription list as the server sends it: checked, decoded, scanned
// against known addresses, and every offer's local name and title made.
#include <cstddef>
#include <cstdint>
#include <string>

#include "library/app/SubscriptionCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lt::library;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string text;
  if (PrepareListText(bytes, text) != ListProblem::None) return 0;
  KnownAddresses known;
  known.add("http://h/known.opz");
  std::vector<CheckFinding> findings;
  bool hasNewBook = false;
  ScanList(text, {"P", "S", "http://h/list.csv"}, known, findings, hasNewBook);
  for (const auto& f : findings) {
    const std::string& address = f.isOffer ? f.offer.bookURL : f.fields[0];
    std::string name = createLocalFileName(address);
    if (name.empty() || name.size() > kMaxLocalName || name[0] == '.' ||
        name.find('/') != std::string::npos || name.find('\0') != std::string::npos)
      __builtin_trap();
    (void)getTitleFromURL(address);
    (void)LoggableAddress(address);
  }
  return 0;
}
