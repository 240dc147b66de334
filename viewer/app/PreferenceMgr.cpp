#include "viewer/app/PreferenceMgr.h"

#include <glib.h>

#include <algorithm>

#include "platform/AsciiCase.h"
#include "platform/Encoding.h"
#include "platform/Preferences.h"

namespace {

constexpr const char* kOpenRecentKey = "openrecent";

// Where the book's location ends: just after the last ext (".opz" or ".opf")
// in lower, the location in lower case, that ends the text or is followed by
// "/", "?" or "#". A name that only contains the extension ("Shelf.opz.d")
// is a folder or another file, not the book.
std::size_t EndAfterLast(const std::string& lower, const char* ext) {
  for (std::size_t at = lower.rfind(ext); at != std::string::npos;
       at = at == 0 ? std::string::npos : lower.rfind(ext, at - 1)) {
    const std::size_t end = at + 4;
    if (end == lower.size() || lower[end] == '/' || lower[end] == '?' || lower[end] == '#')
      return end;
  }
  return std::string::npos;
}

}  // namespace

CPreferenceMgr::CPreferenceMgr(std::string domain) : m_Domain(std::move(domain)) {}

void CPreferenceMgr::loadPreference() {
  auto stored = lt::prefs::GetStringArray(m_Domain, kOpenRecentKey);
  if (!stored) return;
  if (stored->size() > kMaxEntries) stored->resize(kMaxEntries);
  // A path whose bytes are not UTF-8 was stored as a "file://" URL; it is
  // a path again. Other URLs stay as they were stored.
  for (std::string& entry : *stored) {
    if (entry.rfind("file://", 0) != 0) continue;
    if (gchar* path = g_filename_from_uri(entry.c_str(), nullptr, nullptr)) {
      if (!lt::text::IsValidUtf8(path)) entry = path;
      g_free(path);
    }
  }
  m_List = std::move(*stored);
}

void CPreferenceMgr::savePreference() {
  if (!m_List) {
    lt::prefs::RemoveKey(m_Domain, kOpenRecentKey);
    return;
  }
  // The settings file holds text: a path that is not UTF-8 is stored as a
  // "file://" URL, its other bytes escaped.
  std::vector<std::string> stored = *m_List;
  for (std::string& entry : stored) {
    if (lt::text::IsValidUtf8(entry) || entry.empty() || entry[0] != '/') continue;
    if (gchar* uri = g_filename_to_uri(entry.c_str(), nullptr, nullptr)) {
      entry = uri;
      g_free(uri);
    }
  }
  lt::prefs::SetStringArray(m_Domain, kOpenRecentKey, stored);
}

int CPreferenceMgr::getOpenRecentCount() const {
  return m_List ? static_cast<int>(m_List->size()) : 0;
}

const std::vector<std::string>* CPreferenceMgr::getOpenRecentList() const {
  return m_List ? &*m_List : nullptr;
}

void CPreferenceMgr::clearOpenRecentList() {
  if (m_List) m_List->clear();
}

std::optional<std::string> CPreferenceMgr::validateOpfUrl(const std::string& location) {
  if (location.empty()) return std::nullopt;
  bool known = false;
  for (const char* prefix : {"http://", "https://", "file://", "/"})
    known = known || location.rfind(prefix, 0) == 0;
  if (!known) return std::nullopt;
  // The extensions are ASCII, so a byte-wise lower-case copy finds them at
  // the same offsets in the UTF-8 text.
  const std::string lower = lt::ascii::ToLower(location);
  // A local file ending in either extension is the file opened, whatever its
  // folders are named.
  const bool local = location[0] == '/' || location.rfind("file://", 0) == 0;
  if (local && lower.size() >= 4 && (lower.ends_with(".opz") || lower.ends_with(".opf")))
    return location;
  std::size_t end = EndAfterLast(lower, ".opz");
  if (end == std::string::npos) end = EndAfterLast(lower, ".opf");
  if (end == std::string::npos) return std::nullopt;
  return location.substr(0, end);
}

void CPreferenceMgr::addOpenRecentList(const std::string& location) {
  std::optional<std::string> v = validateOpfUrl(location);
  if (!v) return;
  if (!m_List) {
    m_List.emplace();
  } else {
    if (m_List->size() > kMaxEntries - 1) m_List->resize(kMaxEntries - 1);
    auto same =
        std::find_if(m_List->begin(), m_List->end(), [&](const std::string& e) { return e == *v; });
    if (same != m_List->end()) m_List->erase(same);
  }
  m_List->insert(m_List->begin(), std::move(*v));
}
