// CObjMap: a map from a string key to an owned pointer value, kept in
// insertion order in an object list, with a hash index for keyed lookups and
// a position table for lookups by place. Keys are compared exactly
// (case-sensitive, unit by unit). Replaced and removed values are deleted.
#pragma once
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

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

  const PPx::CFString m_key;  // const: the map's index views it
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
    m_index.clear();
    m_positions.clear();
    while (m_list.GetCount() >= 1) delete static_cast<Element*>(m_list.RemoveHead());
    m_list.RemoveAll();
  }

  int GetCount() const { return m_list.GetCount(); }
  POSITION GetHeadPosition() const { return m_list.GetHeadPosition(); }
  // The entry at pos, moving pos to the next entry (0 after the last).
  Element* GetNext(POSITION& pos) const { return static_cast<Element*>(m_list.GetNext(pos)); }
  // The position of the index-th entry in insertion order, or 0 out of range.
  POSITION FindIndex(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= m_positions.size()) return 0;
    return m_positions[static_cast<size_t>(index)];
  }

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
    // Each step may throw; the ones already taken are undone, so the list,
    // the index and the position table always agree.
    auto entry = std::make_unique<Element>(key, nullptr);
    m_positions.push_back(0);
    try {
      auto slot = m_index.emplace(entry->m_key.View(), entry.get()).first;
      try {
        m_positions.back() = m_list.AddTail(entry.get());
      } catch (...) {
        m_index.erase(slot);
        throw;
      }
    } catch (...) {
      m_positions.pop_back();
      throw;
    }
    entry.release()->m_value = value;
  }

 private:
  Element* FindEntry(const PPx::CFString& key) const {
    auto it = m_index.find(key.View());
    return it == m_index.end() ? nullptr : it->second;
  }

  CObList m_list;
  // Keys view each entry's own (const, heap-held) key.
  std::unordered_map<std::u16string_view, Element*> m_index;
  std::vector<POSITION> m_positions;  // insertion order
};
