// The reader's own machine as a page's address may name it besides the fixed
// local ranges (BookScope.h): the addresses of its network interfaces, IPv4
// and IPv6 (a public address reaches every service listening on all
// interfaces), its name as it is now (and that name under ".local"), and the
// names that the hosts file maps to a local or own address. They are read again when a book opens
// and when the network changes.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace lt {

// Bounds of the hosts file's reading: bytes past the first kMaxHostsBytes,
// lines longer than kMaxHostsLine and names past the first kMaxOwnNames are
// not read; addresses past the first kMaxOwnAddresses are not kept. Each
// name is a content rule of every book, and the engine's time to compile
// rules grows with their count (64 names add about a fifth of a second).
constexpr std::size_t kMaxHostsBytes = 1 << 20;
constexpr std::size_t kMaxHostsLine = 4096;
constexpr std::size_t kMaxOwnNames = 64;
constexpr std::size_t kMaxOwnAddresses = 256;

struct OwnHosts {
  // Sorted, without duplicates. IPv4 addresses in host order.
  std::vector<std::uint32_t> v4;
  std::vector<std::array<std::uint8_t, 16>> v6;
  // Lower case, no trailing dot.
  std::vector<std::string> names;
  // Some of the hosts file was past the bounds and not read.
  bool cut = false;

  // Whether host (a name, or an address in any form IsLocalHost takes) is
  // one of these.
  bool Holds(const std::string& host) const;
  // The text that tells two sets apart.
  std::string Fingerprint() const;
  bool operator==(const OwnHosts& o) const { return v4 == o.v4 && v6 == o.v6 && names == o.names; }
};

// The machine's interface addresses, its name, and the local names in the
// hosts file at hostsFile (not read when it is not a regular file).
OwnHosts ReadOwnHosts(const std::string& hostsFile);

// The set read last (read now if never read); safe from any thread.
std::shared_ptr<const OwnHosts> CurrentOwnHosts();
// Reads the set again; true when it changed.
bool RefreshOwnHosts();
// The hosts file read from now on ("" for /etc/hosts): for tests, which
// cannot write the machine's own.
void SetHostsFile(const std::string& path);

// The fixed local ranges: 0/8, 127/8, 10/8, 172.16/12, 192.168/16,
// 169.254/16 (host order); ::, ::1, fc00::/7, fe80::/10, fec0::/10 and
// IPv4-mapped addresses of the IPv4 ones.
bool IsLocalIPv4(std::uint32_t address);
bool IsLocalIPv6(const std::uint8_t* address);

// An IPv6 address as the engine writes it in a URL (without brackets):
// lower-case hexadecimal, the longest run of two or more zero groups (the
// first of equal ones) written "::".
std::string UrlSpellingOf(const std::array<std::uint8_t, 16>& address);

}  // namespace lt
