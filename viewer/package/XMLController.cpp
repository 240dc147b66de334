/*
 * Turns a parsed package document into lookup tables for settings, manifest items and spine items.
 * GetAllDic drives the work: it clears the tables, walks the root's children strictly in order and
 * hands each section to its own reader. The readers copy what they need out of the XML tree into
 * new records, so the tables hold no pointers into it. Spine records are keyed by idref plus
 * reading position.
 */
#include "viewer/package/XMLController.h"

#include <string>

#include "platform/BookLimits.h"
#include "viewer/core/RemoteFileFetch.h"
#include "viewer/package/AudioController.h"

namespace {

// Frees the element list made by GetAllSubTrees on every way out.
class ElementList {
 public:
  explicit ElementList(CXML& xml) : m_xml(xml), m_list(10) {}
  // Deletes only the CElement wrappers; the XTree nodes they point to stay with the reader, which
  // must outlive this object.
  ~ElementList() { m_xml.RemoveAllObjects(m_list); }
  CObList& list() { return m_list; }

 private:
  CXML& m_xml;
  CObList m_list;
};

bool Named(CElement* element, const char* name) {
  return element && element->m_name == PPx::CFString(name);
}

}  // namespace

spine::~spine() {
  while (!attributes.IsEmpty()) delete attributes.RemoveHead();
}

// Constructor and destructor are defined here because the header only forward-declares
// CRemoteFileFetch, and the unique_ptr member needs the complete type to delete it.
XMLController::XMLController() = default;

XMLController::~XMLController() {
  m_XMetadata.RemoveAll();
  m_Manifest.RemoveAll();
  m_Spine.RemoveAll();
  delete m_AudioController;
  m_AudioController = nullptr;
}

// The index lets one manifest item appear several times in the spine: idref "ch1" at positions 0
// and 4 gives "ch1#0" and "ch1#4".
PPx::CFString XMLController::SpineKey(const PPx::CFString& idref, int index) {
  PPx::CFString key = idref;
  key.AppendString(PPx::CFString(("#" + std::to_string(index)).c_str()));
  return key;
}

// A false result can leave tables partly filled: with a missing spine, for instance, settings and
// manifest items have already been stored.
bool XMLController::GetAllDic(CXML& xml) {
  m_Manifest.RemoveAll();
  m_Spine.RemoveAll();
  m_XMetadata.RemoveAll();

  ElementList top(xml);
  xml.GetAllSubTrees(xml.getXMLTree(), top.list());
  POSITION pos = top.list().GetHeadPosition();

  // pos becomes null once the children run out, so a short document yields a null element, which
  // Named rejects.
  auto* metadata = static_cast<CElement*>(pos ? top.list().GetNext(pos) : nullptr);
  if (!Named(metadata, "metadata")) return false;

  ElementList meta(xml);
  xml.GetAllSubTrees(metadata->m_tree, meta.list());
  if (meta.list().IsEmpty()) return false;
  // Only the last child is tested, so an "x-metadata" followed by any sibling fails the document.
  auto* xmeta = static_cast<CElement*>(meta.list().GetTail());
  if (!Named(xmeta, "x-metadata")) return false;
  Getxmetadata(xmeta->m_tree, xml);

  auto* manifestElement = static_cast<CElement*>(pos ? top.list().GetNext(pos) : nullptr);
  if (!Named(manifestElement, "manifest")) return false;
  Getmanifest(manifestElement->m_tree, xml);

  auto* spineElement = static_cast<CElement*>(pos ? top.list().GetNext(pos) : nullptr);
  if (!Named(spineElement, "spine")) return false;
  return Getspine(spineElement->m_tree, xml);
}

bool XMLController::Getxmetadata(XTree* node, CXML& xml) {
  ElementList entries(xml);
  xml.GetAllSubTrees(node, entries.list());
  for (POSITION pos = entries.list().GetHeadPosition(); pos;) {
    auto* entry = static_cast<CElement*>(entries.list().GetNext(pos));
    PPx::CFString name, content;
    CObList& attributes = entry->m_tree->getAttributeList();
    for (POSITION a = attributes.GetHeadPosition(); a;) {
      auto* attribute = static_cast<CAttribute*>(attributes.GetNext(a));
      if (attribute->m_name == "name")
        name = attribute->m_value;
      else if (attribute->m_name == "content")
        content = attribute->m_value;
    }
    if (name.IsEmpty() || content.IsEmpty()) continue;

    auto* record = new xmetadata;
    record->name = name;
    record->content = content;
    CObList& children = entry->m_tree->getSubtreeList();
    for (POSITION c = children.GetHeadPosition(); c;) {
      auto* child = static_cast<XTree*>(children.GetNext(c));
      record->hrefs.AddTail(xml.GetElementAttribute(child, PPx::CFString("href")));
    }
    m_XMetadata.SetValue(name, record);
  }
  return true;
}

bool XMLController::Getmanifest(XTree* node, CXML& xml) {
  ElementList items(xml);
  xml.GetAllSubTrees(node, items.list());
  for (POSITION pos = items.list().GetHeadPosition(); pos;) {
    XTree* item = static_cast<CElement*>(items.list().GetNext(pos))->m_tree;
    PPx::CFString id = xml.GetElementAttribute(item, PPx::CFString("id"));
    if (id.IsEmpty()) continue;
    std::u16string href = xml.GetElementAttribute(item, PPx::CFString("href")).GetUnits();
    for (char16_t& c : href)
      if (c == u'\\') c = u'/';
    auto* record = new manifest;
    record->id = id;
    record->href = PPx::CFString(std::move(href));
    record->mediaType = xml.GetElementAttribute(item, PPx::CFString("media-type"));
    m_Manifest.SetValue(id, record);
  }
  return true;
}

bool XMLController::Getspine(XTree* node, CXML& xml) {
  // A spine longer than a book may have fails the package.
  if (node->getSubtreeList().GetCount() > lt::limits::kMaxSpineItems) return false;
  ElementList items(xml);
  xml.GetAllSubTrees(node, items.list());
  int kept = 0;
  for (POSITION pos = items.list().GetHeadPosition(); pos;) {
    XTree* item = static_cast<CElement*>(items.list().GetNext(pos))->m_tree;
    auto* record = new spine;
    CObList& attributes = item->getAttributeList();
    for (POSITION a = attributes.GetHeadPosition(); a;) {
      auto* attribute = static_cast<CAttribute*>(attributes.GetNext(a));
      // Copied because the record's destructor deletes its attributes, while the originals belong
      // to the tree.
      record->attributes.AddTail(new CAttribute(attribute->m_name, attribute->m_value));
      if (attribute->m_name == "idref") record->idref = attribute->m_value;
    }
    if (record->idref.IsEmpty()) {
      delete record;
      continue;
    }
    // The counter advances only for kept items, so positions have no gaps: idrefs "a", none, "c"
    // become "a#0" and "c#1".
    m_Spine.SetValue(SpineKey(record->idref, kept++), record);
  }
  return true;
}
