// Reading the preference domains: one XML property list per domain in the
// user's configuration folder ($XDG_CONFIG_HOME, e.g.
// com.quillmark.macltlib.plist), read fresh on every call.
#pragma once
#include <optional>
#include <string>

namespace lt::prefs {

// The file that holds a domain's preferences.
std::string DomainFile(const std::string& domain);
// The Boolean value of key in the domain; fallback when the domain, the key
// or a Boolean value is missing. A number counts as true when not 0.
bool GetBool(const std::string& domain, const std::string& key, bool fallback);
// The text value of key in the domain; nothing when the domain, the key or a
// text value is missing.
std::optional<std::string> GetString(const std::string& domain, const std::string& key);

}  // namespace lt::prefs
