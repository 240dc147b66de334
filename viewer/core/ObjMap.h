// CObjMap: a map from a string key to an owned pointer value, kept in
// insertion order in an object list and searched by walking it. Keys are
// compared exactly (case-sensitive, unit by unit). Replaced and removed
// values are deleted by the map.
#pragma once
#include <memory>
#include <type_traits>

#include "platform/CFString.h"
#include "viewer/core/ObList.h"

// One entry of a CObjMap; destroying it deletes its value.
template <typename P>
class MapElement : public CObject {
  static_assert(std::is_pointer_v<P>, "MapElement holds a pointer type");

 public:
  MapElement(const PPx::CFString& key, P value) : m_key(key), m_value(value) {}
  MapElement(const MapElement&) = delete;
  MapElement& operator=(const MapElement&) = delete;
  ~MapElement() override {
    if (m_value) delete m_value;
  }

  PPx::CFString m_key;
  P m_value;
};

template <typename P>
class CObjMap : public CObject {
  static_assert(std::is_pointer_v<P>, "CObjMap maps to a pointer type");

 public:
  using Element = MapElement<P>;

  CObjMap() : m_list(10) {}
  CObjMap(const CObjMap&) = delete;
  CObjMap& operator=(const CObjMap&) = delete;
  ~CObjMap() override { RemoveAll(); }

  // Deletes every entry, and so every value, then frees the list's blocks.
  void RemoveAll() {
    while (m_list.GetCount() >= 1) delete static_cast<Element*>(m_list.RemoveHead());
    m_list.RemoveAll();
  }

  int GetCount() const { return m_list.GetCount(); }
  POSITION GetHeadPosition() const { return m_list.GetHeadPosition(); }
  // The entry at pos, moving pos to the next entry (0 after the last).
  Element* GetNext(POSITION& pos) const { return static_cast<Element*>(m_list.GetNext(pos)); }

  // Copies the key and value of the entry at pos; pos 0 leaves both as they were.
  void GetValue(POSITION pos, PPx::CFString& key, P& value) const {
    if (pos == 0) return;
    const Element* e = static_cast<const Element*>(m_list.GetAt(pos));
    key = e->m_key;
    value = e->m_value;
  }
  // The value stored under key (still owned by the map), or null.
  P GetValue(const PPx::CFString& key) const {
    const Element* e = FindEntry(key);
    return e ? e->m_value : nullptr;
  }
  P operator[](const PPx::CFString& key) const { return GetValue(key); }

  // Stores value under key; the map owns it from now on. A present key keeps
  // its place and its old value is deleted (unless it is this very pointer).
  void SetValue(const PPx::CFString& key, P value) {
    if (Element* e = FindEntry(key)) {
      if (e->m_value && e->m_value != value) delete e->m_value;
      e->m_value = value;
      return;
    }
    auto entry = std::make_unique<Element>(key, nullptr);
    m_list.AddTail(entry.get());
    entry.release()->m_value = value;
  }

 private:
  Element* FindEntry(const PPx::CFString& key) const {
    for (POSITION pos = m_list.GetHeadPosition(); pos;) {
      auto* e = static_cast<Element*>(m_list.GetNext(pos));
      if (e->m_key == key) return e;
    }
    return nullptr;
  }

  CObList m_list;
};
