#include "viewer/app/PreferenceMgr.h"

#include <glib.h>

#include <algorithm>
#include <cctype>

#include "platform/Preferences.h"

namespace {

constexpr const char* kOpenRecentKey = "openrecent";

std::string LowerAscii(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  gchar* fa = g_utf8_casefold(a.c_str(), static_cast<gssize>(a.size()));
  gchar* fb = g_utf8_casefold(b.c_str(), static_cast<gssize>(b.size()));
  bool equal = std::string(fa) == std::string(fb);
  g_free(fa);
  g_free(fb);
  return equal;
}

}  // namespace

CPreferenceMgr::CPreferenceMgr(std::string domain) : m_Domain(std::move(domain)) {}

void CPreferenceMgr::loadPreference() {
  auto stored = lt::prefs::GetStringArray(m_Domain, kOpenRecentKey);
  if (!stored) return;
  if (stored->size() > kMaxEntries) stored->resize(kMaxEntries);
  m_List = std::move(*stored);
}

void CPreferenceMgr::savePreference() {
  if (m_List)
    lt::prefs::SetStringArray(m_Domain, kOpenRecentKey, *m_List);
  else
    lt::prefs::RemoveKey(m_Domain, kOpenRecentKey);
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
  std::string lower = LowerAscii(location);
  std::size_t opz = lower.find(".opz");
  std::size_t opf = lower.find(".opf");
  if (opz != std::string::npos) return location.substr(0, opz + 4);
  if (opf != std::string::npos) return location.substr(0, opf + 4);
  return std::nullopt;
}

void CPreferenceMgr::addOpenRecentList(const std::string& location) {
  std::optional<std::string> v = validateOpfUrl(location);
  if (!v) return;
  if (!m_List) {
    m_List.emplace();
  } else {
    if (m_List->size() > kMaxEntries - 1) m_List->resize(kMaxEntries - 1);
    auto same = std::find_if(m_List->begin(), m_List->end(),
                             [&](const std::string& e) { return EqualIgnoringCase(e, *v); });
    if (same != m_List->end()) m_List->erase(same);
  }
  m_List->insert(m_List->begin(), std::move(*v));
}
