#include "viewer/package/LocalPropertyIO.h"

#include <fcntl.h>
#include <glib.h>
#include <plist/plist.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/FileWrite.h"
#include "platform/PlistNumbers.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/PageBookmark.h"

namespace {

// Frees a property-list tree when it goes out of scope.
struct PlistDeleter {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistDeleter>;

plist_t Integer(std::int32_t value) {
  return plist_new_uint(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
}

plist_t String(const PPx::CFString& text) { return plist_new_string(text.GetUtf8().c_str()); }

// The node under key when it has the given type, else null.
plist_t Item(plist_t dict, const char* key, plist_type type) {
  plist_t node = plist_dict_get_item(dict, key);
  return node && plist_get_node_type(node) == type ? node : nullptr;
}

bool ReadBool(plist_t dict, const char* key, bool& out) {
  plist_t node = Item(dict, key, PLIST_BOOLEAN);
  if (!node) return false;
  std::uint8_t value = 0;
  plist_get_bool_val(node, &value);
  out = value != 0;
  return true;
}

// An integer (or, with allowReal, a real with a whole value) that fits 32 bits.
bool ReadInt32(plist_t dict, const char* key, std::int32_t& out, bool allowReal = true) {
  plist_t node = plist_dict_get_item(dict, key);
  if (!node) return false;
  std::int64_t value = 0;
  if (plist_get_node_type(node) == PLIST_UINT) {
    std::uint64_t raw = 0;
    plist_get_uint_val(node, &raw);
    value = static_cast<std::int64_t>(raw);
  } else if (allowReal && plist_get_node_type(node) == PLIST_REAL) {
    double real = 0;
    plist_get_real_val(node, &real);
    if (!std::isfinite(real) || real != std::trunc(real) || std::fabs(real) > 4e9) return false;
    value = static_cast<std::int64_t>(real);
  } else {
    return false;
  }
  if (value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max())
    return false;
  out = static_cast<std::int32_t>(value);
  return true;
}

bool ReadString(plist_t dict, const char* key, PPx::CFString& out) {
  plist_t node = Item(dict, key, PLIST_STRING);
  if (!node) return false;
  // By pointer: a string holding a NUL character (from "&#0;") trips the
  // copying getter's own check.
  std::uint64_t length = 0;
  const char* value = plist_get_string_ptr(node, &length);
  out = PPx::CFString::FromUtf8(value ? std::string(value, std::strlen(value)) : std::string());
  return true;
}

// 0x00BBGGRR from the high bytes of the components, and back.
std::int32_t PackColor(const RGBColor& c) {
  return (c.red >> 8) | ((c.green >> 8) << 8) | ((c.blue >> 8) << 16);
}

RGBColor UnpackColor(std::int32_t v) {
  RGBColor c;
  c.red = static_cast<std::uint16_t>((v & 0xFF) << 8);
  c.green = static_cast<std::uint16_t>(((v >> 8) & 0xFF) << 8);
  c.blue = static_cast<std::uint16_t>(((v >> 16) & 0xFF) << 8);
  return c;
}

// An XML property list whose dict and array elements nest at most
// LocalPropertyIO::kMaxDepth deep: the property-list library recurses per level.
// Comments, processing instructions and character data are skipped as the
// parser skips them, so tags hidden there cannot lower the count; a closing
// tag without its opening one, a '<' inside a tag, or a document type with an
// internal subset counts as damage.
bool IsShallowXmlPlist(const std::string& bytes) {
  std::size_t start = bytes.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || bytes[start] != '<') return false;
  auto skip = [&bytes](std::size_t from, const char* end) {
    const std::size_t at = bytes.find(end, from);
    return at == std::string::npos ? at : at + std::strlen(end) - 1;
  };
  int depth = 0;
  for (std::size_t at = bytes.find('<'); at != std::string::npos; at = bytes.find('<', at + 1)) {
    if (bytes.compare(at, 4, "<!--") == 0) {
      if ((at = skip(at + 4, "-->")) == std::string::npos) return false;
      continue;
    }
    if (bytes.compare(at, 9, "<![CDATA[") == 0) {
      if ((at = skip(at + 9, "]]>")) == std::string::npos) return false;
      continue;
    }
    if (bytes.compare(at, 2, "<?") == 0) {
      if ((at = skip(at + 2, "?>")) == std::string::npos) return false;
      continue;
    }
    if (bytes.compare(at, 2, "<!") == 0) {
      const std::size_t end = bytes.find('>', at);
      if (end == std::string::npos || bytes.find('[', at) < end) return false;
      at = end;
      continue;
    }
    // Any other tag ends at its first '>'; a '<' before it (in an attribute
    // value, say) would be a tag to this count but not to the parser.
    const std::size_t end = bytes.find('>', at + 1);
    if (end == std::string::npos || bytes.find('<', at + 1) < end) return false;
    const bool closing = bytes[at + 1] == '/';
    const std::size_t name = at + (closing ? 2 : 1);
    const std::size_t length = bytes.compare(name, 4, "dict") == 0    ? 4
                               : bytes.compare(name, 5, "array") == 0 ? 5
                                                                      : 0;
    at = end;
    if (length == 0) continue;
    if (closing) {
      if (--depth < 0) return false;
      continue;
    }
    // Only a bare "<array/>" is empty; anything else between the name and
    // the '>' counts as an opening.
    const std::size_t rest = bytes.find_first_not_of(" \t\r\n", name + length);
    const bool empty = rest + 1 == end && bytes[rest] == '/';
    if (!empty && ++depth > LocalPropertyIO::kMaxDepth) return false;
  }
  return true;
}

using lt::io::WriteAll;

// Writes bytes to a temporary file beside path and renames it into place;
// error gets the errno value of a failure.
bool ReplaceFile(const std::string& path, const std::string& bytes, int& error) {
  std::string temp = path + ".XXXXXX";
  int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    error = errno;
    return false;
  }
  error = 0;
  bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  if (!ok) error = errno;
  if (::close(fd) != 0 && ok) {
    error = errno;
    ok = false;
  }
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
    error = errno;
    ok = false;
  }
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// The bookmark files whose last write failed, by path: what they should
// hold. Kept for the run, so that a later write can still save them and a
// book opened again meanwhile shows them.
std::map<std::string, std::string>& Pending() {
  static std::map<std::string, std::string> pending;
  return pending;
}

// Per bookmark file, the ids of the bookmarks this viewer last read from it
// or wrote to it of its own. A bookmark in the file with another id was
// added by another viewer meanwhile: a write keeps it.
std::map<std::string, std::set<std::u16string>>& Known() {
  static std::map<std::string, std::set<std::u16string>> known;
  return known;
}

// Writes bytes to path; a failure is logged and the bytes kept as pending.
bool WriteKept(const std::string& path, const std::string& bytes, std::string* why) {
  int error = 0;
  if (ReplaceFile(path, bytes, error)) {
    Pending().erase(path);
    return true;
  }
  const char* reason = std::strerror(error ? error : EIO);
  g_warning("the bookmark file %s could not be written: %s", path.c_str(), reason);
  if (why) *why = reason;
  Pending()[path] = bytes;
  return false;
}

// Reads the bookmark file local into style and bookmarks (see
// readBookmarkFromFile); with useKept, what a failed write kept for it
// stands for the file.
bool ReadBookmarkFile(CBookmarkItem* style, CObList* bookmarks, const std::string& local,
                      bool useKept) {
  std::string bytes;
  if (auto kept = Pending().find(local); useKept && kept != Pending().end()) {
    bytes = kept->second;  // newer than the file, which could not take it
  } else {
    struct stat st;
    if (local.empty() || ::stat(local.c_str(), &st) != 0) return true;
    if (!S_ISREG(st.st_mode) || st.st_size <= 0 || st.st_size > LocalPropertyIO::kMaxFileBytes)
      return false;
    std::ifstream in(local, std::ios::binary);
    bytes.resize(static_cast<std::size_t>(st.st_size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
  }
  if (bytes.empty() || !IsShallowXmlPlist(bytes)) return false;

  plist_t parsed = nullptr;
  {
    lt::plist::PlainNumbers numbers;
    plist_from_xml(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &parsed);
  }
  PlistPtr root(parsed);
  if (!root || plist_get_node_type(root.get()) != PLIST_DICT) return false;
  plist_t marks = Item(root.get(), "pagemarks", PLIST_ARRAY);
  if (marks && plist_array_get_size(marks) > LocalPropertyIO::kMaxBookmarks) return false;

  plist_t description = Item(root.get(), "description", PLIST_DICT);
  if (description && style) {
    bool flag = false;
    if (ReadBool(description, "3deffect", flag)) style->set3dEffect(flag);
    if (ReadBool(description, "autosize", flag)) style->setAutoSize(flag);
    if (ReadBool(description, "gradienteffect", flag)) style->setGradEffect(flag);
    std::int32_t number = 0;
    if (ReadInt32(description, "gap", number)) style->setGap(number);
    if (ReadInt32(description, "slope", number)) style->setSlope(number);
    PPx::CFString shape;
    if (ReadString(description, "shape", shape)) {
      if (shape == "roundrect")
        style->setShape(0);
      else if (shape == "triangle")
        style->setShape(1);
    }
  }

  if (!marks || !bookmarks) return true;
  std::uint32_t count = plist_array_get_size(marks);
  for (std::uint32_t i = 0; i < count; ++i) {
    plist_t entry = plist_array_get_item(marks, i);
    if (!entry || plist_get_node_type(entry) != PLIST_DICT) continue;
    auto* mark = new CPageBookmark();
    PPx::CFString text;
    if (ReadString(entry, "id", text)) mark->setId(text);
    if (ReadString(entry, "text", text)) mark->setText(text);
    std::int32_t color = 0;
    if (ReadInt32(entry, "bgcolor", color, false)) mark->setColor(UnpackColor(color));
    bookmarks->AddTail(mark);
  }
  return true;
}

}  // namespace

bool LocalPropertyIO::writeBookmarktoFile(CBookmarkItem* style, CObList* bookmarks,
                                          PPx::CFString path, std::string* why) {
  if (path.IsEmpty()) return false;
  CBookmarkItem defaults(eNo);
  if (!style) style = &defaults;

  PlistPtr root(plist_new_dict());
  plist_t description = plist_new_dict();
  plist_dict_set_item(description, "3deffect", plist_new_bool(style->get3dEffect()));
  plist_dict_set_item(description, "autosize", plist_new_bool(style->getAutoSize()));
  plist_dict_set_item(description, "gradienteffect", plist_new_bool(style->getGradEffect()));
  plist_dict_set_item(description, "gap", Integer(style->getGap()));
  plist_dict_set_item(description, "slope", Integer(style->getSlope()));
  plist_dict_set_item(description, "shape",
                      plist_new_string(style->getShape() == 0 ? "roundrect" : "triangle"));
  plist_dict_set_item(root.get(), "description", description);

  const std::string local = path.GetUtf8();
  plist_t marks = plist_new_array();
  auto add = [marks](const CPageBookmark& mark) {
    plist_t entry = plist_new_dict();
    plist_dict_set_item(entry, "bgcolor", Integer(PackColor(mark.getColor())));
    plist_dict_set_item(entry, "text", String(mark.getText()));
    plist_dict_set_item(entry, "id", String(mark.getId()));
    plist_array_append_item(marks, entry);
  };
  std::set<std::u16string> mine;
  if (bookmarks) {
    for (POSITION pos = bookmarks->GetHeadPosition(); pos;) {
      auto* mark = dynamic_cast<CPageBookmark*>(bookmarks->GetNext(pos));
      if (!mark) continue;
      add(*mark);
      mine.insert(mark->getId().GetUnits());
    }
  }
  // Bookmarks another viewer added to the file since this one read or wrote
  // it stay: a viewer never writes over another's bookmarks.
  {
    CObList onDisk(10);
    ReadBookmarkFile(nullptr, &onDisk, local, false);
    const std::set<std::u16string>& known = Known()[local];
    while (!onDisk.IsEmpty()) {
      std::unique_ptr<CPageBookmark> mark(static_cast<CPageBookmark*>(onDisk.RemoveHead()));
      const std::u16string& id = mark->getId().GetUnits();
      if (!id.empty() && !known.count(id) && mine.insert(id).second) add(*mark);
    }
  }
  plist_dict_set_item(description, "count",
                      Integer(static_cast<std::int32_t>(plist_array_get_size(marks))));
  plist_dict_set_item(root.get(), "pagemarks", marks);

  char* xml = nullptr;
  std::uint32_t length = 0;
  {
    lt::plist::PlainNumbers numbers;
    plist_to_xml(root.get(), &xml, &length);
  }
  if (!xml) return false;
  std::string bytes(xml, length);
  plist_to_xml_free(xml);
  // What this viewer's bookmarks are now; those merged in stay another's.
  std::set<std::u16string>& known = Known()[local];
  known.clear();
  if (bookmarks)
    for (POSITION pos = bookmarks->GetHeadPosition(); pos;)
      if (auto* mark = dynamic_cast<CPageBookmark*>(bookmarks->GetNext(pos)))
        known.insert(mark->getId().GetUnits());
  const bool ok = WriteKept(local, bytes, why);
  if (ok) WritePendingBookmarks(nullptr);  // the disk takes writes again
  return ok;
}

bool LocalPropertyIO::WritePendingBookmarks(std::string* why) {
  // Copied first: a write that works takes its entry out of the map.
  const std::map<std::string, std::string> pending = Pending();
  bool all = true;
  for (const auto& [path, bytes] : pending) all = WriteKept(path, bytes, why) && all;
  return all;
}

bool LocalPropertyIO::readBookmarkFromFile(CBookmarkItem* style, CObList* bookmarks,
                                           PPx::CFString path) {
  const std::string local = path.GetUtf8();
  CObList read(10);
  const bool ok = ReadBookmarkFile(style, &read, local, true);
  std::set<std::u16string>& known = Known()[local];
  known.clear();
  while (!read.IsEmpty()) {
    auto* mark = static_cast<CPageBookmark*>(read.RemoveHead());
    known.insert(mark->getId().GetUnits());
    if (bookmarks)
      bookmarks->AddTail(mark);
    else
      delete mark;
  }
  return ok;
}
