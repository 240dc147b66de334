/*
 * Turns a book's audio XML into two results: page-audio records stored in the controller's own map
 * by id, and page ranges appended to a list the caller owns. CreateDicsFromFile opens the document
 * and GetAllAudioDics empties the map, then sends each top-level section to the reader for its
 * name. Both readers walk child nodes with ForEachChild and take song paths through SongPath.
 * Sections with other names are skipped.
 */
#include "viewer/package/AudioController.h"

#include "viewer/package/XML.h"

namespace {

// The first attribute of a node, or null when it has none.
CAttribute* FirstAttribute(XTree* node) {
  // Only the head of the attribute list is looked at, so for songs, resources and song lists the
  // attribute order in the XML matters.
  if (!node || node->getAttributeList().GetCount() == 0) return nullptr;
  return static_cast<CAttribute*>(node->getAttributeList().GetHead());
}

// Calls f for each child node of node, in document order.
template <typename F>
void ForEachChild(XTree* node, F f) {
  if (!node) return;
  CObList& children = node->getSubtreeList();
  POSITION pos = children.GetHeadPosition();
  while (pos) {
    auto* child = static_cast<XTree*>(children.GetNext(pos));
    if (child) f(child);
  }
}

// A song's path: its first attribute when that is "content", with every
// backslash made a slash; otherwise empty.
PPx::CFString SongPath(XTree* song) {
  CAttribute* first = FirstAttribute(song);
  if (!first || !(first->getName() == "content")) return PPx::CFString();
  CFAString path(first->getValue());
  path.Replace('\\', '/');
  return path;
}

}  // namespace

bool CAudioController::CreateDicsFromFile(PPx::CFString path, CObList& ranges) {
  CXML xml;
  if (!xml.Open(path, PPx::CFString(), nullptr)) return false;
  return GetAllAudioDics(xml, ranges);
}

bool CAudioController::GetAllAudioDics(CXML& xml, CObList& ranges) {
  // Clears only the map; ranges keeps what it already holds and new records go after it.
  RemoveAll();
  ForEachChild(xml.getXMLTree(), [&](XTree* section) {
    if (section->getName() == "background_music")
      Getbgaudio(*section, xml, ranges);
    else if (section->getName() == "music_resources")
      Getaudiorsrc(*section, xml);
  });
  return true;
}

bool CAudioController::Getbgaudio(XTree& section, CXML& xml, CObList& ranges) {
  (void)xml;
  ForEachChild(&section, [&](XTree* range) {
    // Here the attributes may stand in any order, and if a name occurs twice the later value wins.
    CFAString start, end;
    bool hasStart = false, hasEnd = false;
    CObList& attributes = range->getAttributeList();
    POSITION pos = attributes.GetHeadPosition();
    while (pos) {
      auto* attribute = static_cast<CAttribute*>(attributes.GetNext(pos));
      if (!attribute) continue;
      if (attribute->getName() == "start") {
        start = attribute->getValue();
        hasStart = true;
      } else if (attribute->getName() == "end") {
        end = attribute->getValue();
        hasEnd = true;
      }
    }
    if (!hasStart || !hasEnd) return;
    const int first = start.ToInt();
    const int last = end.ToInt();
    // -1 is the "not set" value of a range, so either end being -1 drops it. A start of "0" and an
    // end of "4" give a record for content indexes 0 to 4.
    if (first == -1 || last == -1) return;
    auto* record = new bgaudio();
    record->start = first;
    record->end = last;
    record->loop = true;
    // A song without a leading "content" attribute still adds an entry, with an empty path. The
    // record then passes to the caller's list, which has to delete it.
    ForEachChild(range, [&](XTree* song) { record->songs.AddTail(SongPath(song)); });
    ranges.AddTail(record);
  });
  return true;
}

bool CAudioController::Getaudiorsrc(XTree& section, CXML& xml) {
  (void)xml;
  ForEachChild(&section, [&](XTree* resource) {
    CAttribute* first = FirstAttribute(resource);
    // A resource is kept only if its first attribute is a non-empty "id", since that is the key
    // for GetPageMusic.
    if (!first || !(first->getName() == "id") || first->getValue().IsEmpty()) return;
    auto* record = new audiorsrc();
    record->id = first->getValue();
    bool primaryRead = false;
    ForEachChild(resource, [&](XTree* list) {
      CAttribute* loopAttr = FirstAttribute(list);
      // Looping is the default: it is off only when the first attribute is "loop" with a value
      // other than "yes". No attribute gives true, loop="no" gives false.
      const bool loop =
          !(loopAttr && loopAttr->getName() == "loop" && !(loopAttr->getValue() == "yes"));
      // The first child list fills the primary songs and the next one the secondary; primaryRead
      // switches after the first, even if that list was empty.
      CStringList& songs = primaryRead ? record->secondarySongs : record->primarySongs;
      (primaryRead ? record->secondaryLoop : record->primaryLoop) = loop;
      ForEachChild(list, [&](XTree* song) { songs.AddTail(SongPath(song)); });
      primaryRead = true;
    });
    SetValue(record->id, record);
  });
  return true;
}

PPx::CFString CAudioController::GetMusicURL(CElement* song, CXML& xml) {
  (void)xml;
  return song ? SongPath(song->getTree()) : PPx::CFString();
}

audiorsrc* CAudioController::GetPageMusic(PPx::CFString id) { return GetValue(id); }
