/*
 * Answers typed reads of the library's preference domain, falling back on a table of defaults held
 * as text. Bool, Text, Integer and Real each ask the store first and turn to Default when it has
 * no fitting value; the setters write straight through and return the store's result. Nothing is
 * cached here, so a read after a write asks the store again.
 */
#include "library/app/LibrarySettings.h"

#include <glib.h>

#include <cstdlib>
#include <cstring>

#include "library/LibraryPrefs.h"
#include "platform/Preferences.h"
#include "viewer/core/Paths.h"

namespace lt::library {

namespace {

// Reads the integer value of a text as the platform does: leading blanks, a
// sign and the leading digits; 0 when there are none.
long long IntegerValue(const std::string& text) { return std::strtoll(text.c_str(), nullptr, 10); }

}  // namespace

// The leading "::" picks the global function; without it this one would call itself without end.
std::string DocumentsFolder() { return ::DocumentsFolder(); }

std::optional<std::string> LibrarySettings::Default(const char* key) {
  struct Entry {
    const char* key;
    const char* value;
  };
  static const Entry kDefaults[] = {
      {MLVStartAuto, "YES"},     {MLVHideWindow, "YES"},    {MLVHideChkProgress, "NO"},
      {MLVDownloadAuto, "NO"},   {MLVDownloadNotify, "NO"}, {MLVUseDefaultDownloadPath, "YES"},
      {MLVMaxDownload, "2"},     {MLVChkInterval, "30"},    {MLVCloseBookOption, "NO"},
      {MLVCloseLibOption, "NO"}, {MLVWallpaperPath, ""},    {MLVSortType, "addDate"},
      {MLVSortMode, "NO"},       {MLVViewMode, "0"},        {MLVLastShelf, "-1"},
      {MLVZoomValue, "1.8"},
  };
  // The two folders depend on the user's Documents folder, so they are built at each call and
  // cannot stand in the static table.
  if (std::strcmp(key, MLVDownloadPath) == 0) return DocumentsFolder() + "/Pagefolds/";
  // The folder the viewer unpacks books below, spelt as the viewer spells it.
  if (std::strcmp(key, MLVTempFilesPath) == 0) return DocumentsFolder() + "/.tmp/QuillMark/";
  for (const Entry& e : kDefaults)
    if (std::strcmp(e.key, key) == 0) return std::string(e.value);
  return std::nullopt;
}

bool LibrarySettings::Bool(const char* key) {
  // Only the exact text "YES" makes a default true.
  return lt::prefs::GetBool(kLibraryDomain, key, Default(key).value_or("NO") == "YES");
}

std::string LibrarySettings::Text(const char* key) {
  if (auto v = lt::prefs::GetString(kLibraryDomain, key)) return *v;
  return Default(key).value_or("");
}

long long LibrarySettings::Integer(const char* key) {
  if (auto n = lt::prefs::GetNumber(kLibraryDomain, key)) return static_cast<long long>(*n);
  // Reached when no number is stored: a "3" stored as text gives 3, and the default "1.8" would
  // give 1.
  return IntegerValue(Text(key));
}

double LibrarySettings::Real(const char* key) {
  if (auto n = lt::prefs::GetNumber(kLibraryDomain, key)) return *n;
  // Reads "." as the decimal point in every locale, so "1.8" stays 1.8 where a comma is usual.
  return g_ascii_strtod(Text(key).c_str(), nullptr);
}

bool LibrarySettings::SetBool(const char* key, bool value) {
  return lt::prefs::SetBool(kLibraryDomain, key, value);
}
bool LibrarySettings::SetText(const char* key, const std::string& value) {
  return lt::prefs::SetString(kLibraryDomain, key, value);
}
bool LibrarySettings::SetInteger(const char* key, long long value) {
  return lt::prefs::SetInteger(kLibraryDomain, key, value);
}
bool LibrarySettings::SetReal(const char* key, double value) {
  return lt::prefs::SetReal(kLibraryDomain, key, value);
}

}  // namespace lt::library
