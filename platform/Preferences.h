// The preference domains: one XML property list per domain in the user's
// configuration folder ($XDG_CONFIG_HOME, e.g. com.quillmark.macltlib.plist),
// read fresh on every call. A domain file that cannot be used (unreadable,
// not a property list, nested deeper than kMaxNesting) is moved aside to
// "<file>.bad-<time>" with one line in the log, and the domain reads as
// empty: the program starts with its defaults. A write rereads the domain, changes one key and
// puts the whole file back through a temporary file renamed into place, so
// that a failed write never leaves a half-written domain behind.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lt::prefs {

// The deepest nesting of arrays and dictionaries a domain file may have;
// ours nest three deep.
inline constexpr int kMaxNesting = 64;

// The file that holds a domain's preferences.
std::string DomainFile(const std::string& domain);
// The Boolean value of key in the domain; fallback when the domain, the key
// or a Boolean value is missing. A number counts as true when not 0.
bool GetBool(const std::string& domain, const std::string& key, bool fallback);

// A number (integer or real) of key; none when missing or of another type.
std::optional<double> GetNumber(const std::string& domain, const std::string& key);

// Typed reads: none when the domain or the key is missing or the value has
// another type. In arrays and dictionaries, entries that are not strings are
// skipped.
std::optional<std::string> GetString(const std::string& domain, const std::string& key);
std::optional<std::vector<std::string>> GetStringArray(const std::string& domain,
                                                       const std::string& key);
std::optional<std::map<std::string, std::string>> GetStringDictionary(const std::string& domain,
                                                                      const std::string& key);

// Typed writes of one key; false when the domain could not be written (it is
// then left as it was). A domain file that cannot be used is moved aside
// first, as on a read, and a new one holds the key.
bool SetString(const std::string& domain, const std::string& key, const std::string& value);
bool SetStringArray(const std::string& domain, const std::string& key,
                    const std::vector<std::string>& value);
bool SetStringDictionary(const std::string& domain, const std::string& key,
                         const std::map<std::string, std::string>& value);
bool SetBool(const std::string& domain, const std::string& key, bool value);
bool SetInteger(const std::string& domain, const std::string& key, long long value);
bool SetReal(const std::string& domain, const std::string& key, double value);
// Removes key; true also when it was not there.
bool RemoveKey(const std::string& domain, const std::string& key);

}  // namespace lt::prefs
