// CPreferenceMgr: the viewer's Open Recent list, the last ten book locations
// opened (entry 0 the newest). Read from the viewer's preference domain once
// at start, changed in memory while the program runs, written back at quit.
#pragma once
#include <optional>
#include <string>
#include <vector>

class CPreferenceMgr {
 public:
  static constexpr int kMaxEntries = 10;

  // The preference domain the list is kept in, under the key "openrecent".
  explicit CPreferenceMgr(std::string domain = "com.quillmark.macleafturner");

  // Replaces the list by the stored one when one is stored (an array; its
  // entries that are not strings are skipped); leaves it as it was otherwise.
  void loadPreference();
  // Stores the list, or removes the key when there is no list.
  void savePreference();
  int getOpenRecentCount() const;
  // The list; null when none was loaded or added.
  const std::vector<std::string>* getOpenRecentList() const;
  // Empties an existing list; no list stays no list.
  void clearOpenRecentList();
  // The location as kept in the list, or none: only "http://", "https://",
  // "file://" and absolute paths. A local path or "file://" URL ending in
  // ".opz" or ".opf" (any letter case) is kept whole; otherwise the text is
  // cut just after the last ".opz" (else ".opf") that ends it or is followed
  // by "/", "?" or "#" (a path inside the package, a query, a fragment).
  static std::optional<std::string> validateOpfUrl(const std::string& location);
  // Puts the validated location first, dropping an entry equal to it (names
  // differing in letter case are different books), and the oldest beyond ten. Others are ignored.
  void addOpenRecentList(const std::string& location);

 private:
  std::string m_Domain;
  std::optional<std::vector<std::string>> m_List;
};
