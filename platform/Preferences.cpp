#include "platform/Preferences.h"

#include <glib.h>
#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace lt::prefs {

std::string DomainFile(const std::string& domain) {
  return std::string(g_get_user_config_dir()) + "/" + domain + ".plist";
}

namespace {

// The domain's parsed property list, or null.
plist_t ReadDomain(const std::string& domain) {
  std::ifstream in(DomainFile(domain), std::ios::binary);
  if (!in) return nullptr;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.empty()) return nullptr;
  plist_t root = nullptr;
  plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
  return root;
}

}  // namespace

std::optional<std::string> GetString(const std::string& domain, const std::string& key) {
  plist_t root = ReadDomain(domain);
  if (!root) return std::nullopt;
  std::optional<std::string> value;
  if (plist_get_node_type(root) == PLIST_DICT) {
    plist_t node = plist_dict_get_item(root, key.c_str());
    if (node && plist_get_node_type(node) == PLIST_STRING) {
      char* s = nullptr;
      plist_get_string_val(node, &s);
      if (s) value = s;
      free(s);
    }
  }
  plist_free(root);
  return value;
}

bool GetBool(const std::string& domain, const std::string& key, bool fallback) {
  plist_t root = ReadDomain(domain);
  if (!root) return fallback;
  bool value = fallback;
  if (plist_get_node_type(root) == PLIST_DICT) {
    plist_t node = plist_dict_get_item(root, key.c_str());
    if (node && plist_get_node_type(node) == PLIST_BOOLEAN) {
      uint8_t b = 0;
      plist_get_bool_val(node, &b);
      value = b != 0;
    } else if (node && plist_get_node_type(node) == PLIST_UINT) {
      uint64_t n = 0;
      plist_get_uint_val(node, &n);
      value = n != 0;
    }
  }
  plist_free(root);
  return value;
}

}  // namespace lt::prefs
