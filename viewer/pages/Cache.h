// Least-recently-used page caches: each keeps one hold of its kind (image,
// widget or both) on up to its capacity of pages, so that turning back and
// forth does not reload them. CCache itself caches nothing.
#pragma once
#include "viewer/core/ObList.h"

class CCache : public CObject {
 public:
  // Registers in owner (when given); empty; disabled until setEnabled(true).
  CCache(CObList* owner, int capacity);
  // Releases every item and leaves the owner list.
  ~CCache() override;
  CCache(const CCache&) = delete;
  CCache& operator=(const CCache&) = delete;

  // The item the cache may keep for this object; null: not cacheable.
  virtual CObject* ValidItem(CObject*) { return nullptr; }
  // Gives back the cache's hold on the item.
  virtual void ReleaseOneItem(CObject*) {}
  virtual bool NotReadyForCaching(CObject*) { return true; }

  // The caller hands over one hold of the cache's kind on the page.
  void Dispose(CObject* page);
  // Releases and forgets a listed page (enabled caches only).
  void Prune(CObject* page);
  bool Exists(CObject* page) const;
  // Index 0 is the least recently used; null out of range.
  CObject* GetPage(int index) const;
  // Releases every listed page, oldest first.
  void ReleaseItems();
  void SetEnabled(bool enabled);
  void setEnabled(bool enabled) { SetEnabled(enabled); }
  bool getEnabled() const { return m_Enabled; }
  int getCapacity() const { return m_Capacity; }
  int GetCount() const { return m_Items.GetCount(); }

 private:
  CObList* m_Owner;
  CObList m_Items{10};
  int m_Capacity;
  bool m_Enabled = false;
};

// Keeps image holds.
class CCacheImage : public CCache {
 public:
  using CCache::CCache;
  ~CCacheImage() override;
  CObject* ValidItem(CObject* object) override { return object; }
  void ReleaseOneItem(CObject* item) override;
  bool NotReadyForCaching(CObject*) override { return false; }
};

// Keeps widget holds.
class CCacheWidget : public CCache {
 public:
  using CCache::CCache;
  ~CCacheWidget() override;
  CObject* ValidItem(CObject* object) override { return object; }
  void ReleaseOneItem(CObject* item) override;
  bool NotReadyForCaching(CObject*) override { return false; }
};

// Keeps a widget hold and an image hold together.
class CCacheBoth : public CCache {
 public:
  using CCache::CCache;
  ~CCacheBoth() override;
  CObject* ValidItem(CObject* object) override { return object; }
  void ReleaseOneItem(CObject* item) override;
  bool NotReadyForCaching(CObject*) override { return false; }
};
