#include "platform/Preferences.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>

#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/PlistNesting.h"
#include "platform/PlistNumbers.h"

namespace lt::prefs {

namespace {

// Domain files are small; anything larger is not one of ours.
constexpr std::size_t kMaxDomainBytes = 16u << 20;

// Damaged domain files that could not be moved out of the way and were
// reported, so that the log says it once, not at every read.
std::mutex g_reportedLock;
std::set<std::string>& Reported() {
  static auto* reported = new std::set<std::string>;
  return *reported;
}

// Moves a domain file that cannot be used to "<file>.bad-<time>", where the
// user finds it and the next write does not overwrite it.
void SetAside(const std::string& file, const char* why) {
  const std::string aside = lt::io::MoveAside(file);
  if (!aside.empty()) {
    g_warning("the settings file %s %s: moved to %s, the defaults are used", file.c_str(), why,
              aside.c_str());
    return;
  }
  std::lock_guard<std::mutex> hold(g_reportedLock);
  if (Reported().insert(file).second)
    g_warning("the settings file %s %s and cannot be moved aside: the defaults are used",
              file.c_str(), why);
}

// The domain's root dictionary; null when the file is missing or empty. A
// file that cannot be read, is too large, is no property list, nests deeper
// than kMaxNesting or whose root is not a dictionary is set aside and reads
// as missing. The caller frees the result.
plist_t ReadDomain(const std::string& domain) {
  const std::string file = DomainFile(domain);
  struct stat facts;
  if (::stat(file.c_str(), &facts) != 0 && errno == ENOENT) return nullptr;
  // Read without blocking: a named pipe or a device in its place is refused.
  const std::shared_ptr<std::string> bytes = lt::io::ReadSmallFile(file, kMaxDomainBytes);
  if (!bytes) {
    if (::stat(file.c_str(), &facts) != 0 && errno == ENOENT) return nullptr;  // gone meanwhile
    SetAside(file, "cannot be read");
    return nullptr;
  }
  if (bytes->empty()) return nullptr;
  // The property-list library recurses once per level: the depth is
  // measured before it sees the bytes.
  if (!lt::plist::NestingWithin(*bytes, kMaxNesting)) {
    SetAside(file, "nests too deep or is damaged");
    return nullptr;
  }
  plist_t root = nullptr;
  lt::plist::PlainNumbers numbers;
  plist_from_memory(bytes->data(), static_cast<uint32_t>(bytes->size()), &root);
  if (!root || plist_get_node_type(root) != PLIST_DICT) {
    if (root) plist_free(root);
    SetAside(file, "is no settings file");
    return nullptr;
  }
  return root;
}

std::optional<std::string> StringOf(plist_t node) {
  if (!node || plist_get_node_type(node) != PLIST_STRING) return std::nullopt;
  char* s = nullptr;
  plist_get_string_val(node, &s);
  if (!s) return std::nullopt;
  std::string value(s);
  std::free(s);
  return value;
}

// Runs read on the key's node (null when missing); none without a domain.
template <typename T>
std::optional<T> ReadKey(const std::string& domain, const std::string& key,
                         const std::function<std::optional<T>(plist_t)>& read) {
  plist_t root = ReadDomain(domain);
  if (!root) return std::nullopt;
  std::optional<T> value = read(plist_dict_get_item(root, key.c_str()));
  plist_free(root);
  return value;
}

bool WriteDomain(const std::string& domain, plist_t root) {
  char* xml = nullptr;
  uint32_t length = 0;
  {
    lt::plist::PlainNumbers numbers;
    plist_to_xml(root, &xml, &length);
  }
  if (!xml) return false;
  std::string file = DomainFile(domain);
  gchar* dir = g_path_get_dirname(file.c_str());
  g_mkdir_with_parents(dir, 0700);
  g_free(dir);
  std::string tmp = file + ".XXXXXX";
  int fd = g_mkstemp_full(tmp.data(), O_WRONLY | O_CLOEXEC, 0600);
  bool ok = fd >= 0;
  if (ok) {
    ok = lt::io::WriteAll(fd, xml, length) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(tmp.c_str(), file.c_str()) == 0;
    if (!ok) ::unlink(tmp.c_str());
  }
  std::free(xml);
  if (!ok) g_warning("cannot write the preferences %s", file.c_str());
  return ok;
}

// Rereads the domain, lets change set or remove the key, and writes it back.
bool ChangeDomain(const std::string& domain, const std::function<void(plist_t)>& change) {
  plist_t root = ReadDomain(domain);
  if (!root) root = plist_new_dict();
  change(root);
  bool ok = WriteDomain(domain, root);
  plist_free(root);
  return ok;
}

}  // namespace

std::string DomainFile(const std::string& domain) {
  return std::string(g_get_user_config_dir()) + "/" + domain + ".plist";
}

bool GetBool(const std::string& domain, const std::string& key, bool fallback) {
  auto value = ReadKey<bool>(domain, key, [](plist_t node) -> std::optional<bool> {
    if (node && plist_get_node_type(node) == PLIST_BOOLEAN) {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      return b != 0;
    }
    if (node && plist_get_node_type(node) == PLIST_UINT) {
      uint64_t n = 0;
      plist_get_uint_val(node, &n);
      return n != 0;
    }
    return std::nullopt;
  });
  return value.value_or(fallback);
}

std::optional<double> GetNumber(const std::string& domain, const std::string& key) {
  return ReadKey<double>(domain, key, [](plist_t node) -> std::optional<double> {
    if (node && plist_get_node_type(node) == PLIST_UINT) {
      uint64_t n = 0;
      plist_get_uint_val(node, &n);
      return static_cast<double>(static_cast<int64_t>(n));
    }
    if (node && plist_get_node_type(node) == PLIST_REAL) {
      double d = 0;
      plist_get_real_val(node, &d);
      return d;
    }
    return std::nullopt;
  });
}

std::optional<std::string> GetString(const std::string& domain, const std::string& key) {
  return ReadKey<std::string>(domain, key, StringOf);
}

std::optional<std::vector<std::string>> GetStringArray(const std::string& domain,
                                                       const std::string& key) {
  return ReadKey<std::vector<std::string>>(
      domain, key, [](plist_t node) -> std::optional<std::vector<std::string>> {
        if (!node || plist_get_node_type(node) != PLIST_ARRAY) return std::nullopt;
        std::vector<std::string> value;
        uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
          if (auto s = StringOf(plist_array_get_item(node, i))) value.push_back(std::move(*s));
        return value;
      });
}

std::optional<std::map<std::string, std::string>> GetStringDictionary(const std::string& domain,
                                                                      const std::string& key) {
  return ReadKey<std::map<std::string, std::string>>(
      domain, key, [](plist_t node) -> std::optional<std::map<std::string, std::string>> {
        if (!node || plist_get_node_type(node) != PLIST_DICT) return std::nullopt;
        std::map<std::string, std::string> value;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
          char* name = nullptr;
          plist_t item = nullptr;
          plist_dict_next_item(node, it, &name, &item);
          if (!name) break;
          if (auto s = StringOf(item)) value[name] = std::move(*s);
          std::free(name);
        }
        std::free(it);
        return value;
      });
}

bool SetString(const std::string& domain, const std::string& key, const std::string& value) {
  return ChangeDomain(domain, [&](plist_t root) {
    plist_dict_set_item(root, key.c_str(), plist_new_string(value.c_str()));
  });
}

bool SetStringArray(const std::string& domain, const std::string& key,
                    const std::vector<std::string>& value) {
  return ChangeDomain(domain, [&](plist_t root) {
    plist_t array = plist_new_array();
    for (const auto& s : value) plist_array_append_item(array, plist_new_string(s.c_str()));
    plist_dict_set_item(root, key.c_str(), array);
  });
}

bool SetStringDictionary(const std::string& domain, const std::string& key,
                         const std::map<std::string, std::string>& value) {
  return ChangeDomain(domain, [&](plist_t root) {
    plist_t dict = plist_new_dict();
    for (const auto& [name, s] : value)
      plist_dict_set_item(dict, name.c_str(), plist_new_string(s.c_str()));
    plist_dict_set_item(root, key.c_str(), dict);
  });
}

bool SetBool(const std::string& domain, const std::string& key, bool value) {
  return ChangeDomain(domain, [&](plist_t root) {
    plist_dict_set_item(root, key.c_str(), plist_new_bool(value ? 1 : 0));
  });
}

bool SetInteger(const std::string& domain, const std::string& key, long long value) {
  return ChangeDomain(domain, [&](plist_t root) {
    // Negative numbers are kept as their two's complement, as the format does.
    plist_dict_set_item(root, key.c_str(), plist_new_uint(static_cast<uint64_t>(value)));
  });
}

bool SetReal(const std::string& domain, const std::string& key, double value) {
  return ChangeDomain(
      domain, [&](plist_t root) { plist_dict_set_item(root, key.c_str(), plist_new_real(value)); });
}

bool RemoveKey(const std::string& domain, const std::string& key) {
  return ChangeDomain(domain, [&](plist_t root) {
    if (plist_dict_get_item(root, key.c_str())) plist_dict_remove_item(root, key.c_str());
  });
}

}  // namespace lt::prefs
