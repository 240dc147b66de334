// Reference-counted resources shared between holders and listed by a manager
// under a key of strings: equal keys give the same resource, and a resource
// with its drop flag set is deleted as soon as the manager's list is its only holder.
#pragma once
#include "viewer/core/ObList.h"

class CSharedResourceMgr;

class CSharedResource : public CObject {
 public:
  CSharedResource(CSharedResourceMgr* manager, unsigned char dropFlag);
  ~CSharedResource() override = default;
  CSharedResource(const CSharedResource&) = delete;
  CSharedResource& operator=(const CSharedResource&) = delete;

  // Gives back one hold: through the manager while it lists the resource,
  // else through the resource's own count (deleted at zero).
  void SafeRelease();
  // Null given, nothing happens.
  static void SafeRelease(CSharedResource* resource) {
    if (resource) resource->SafeRelease();
  }

  CSharedResourceMgr* getMgr() const { return m_Mgr; }
  void setMgr(CSharedResourceMgr* manager) { m_Mgr = manager; }
  unsigned char getDropFlag() const { return m_DropFlag; }
  int getRefCount() const { return m_RefCount; }

 private:
  friend class CSharedResourceMgr;
  int m_RefCount = 0;
  unsigned char m_DropFlag;
  CSharedResourceMgr* m_Mgr;
};

class CSharedResourceMgr {
 public:
  CSharedResourceMgr();
  CSharedResourceMgr(const CSharedResourceMgr&) = delete;
  CSharedResourceMgr& operator=(const CSharedResourceMgr&) = delete;

  // Whether the listed resource stands for the key.
  virtual bool Matches(CSharedResource* resource, CStringList& key) = 0;
  // A new resource for the key, not yet listed.
  virtual CSharedResource* CreateResource(unsigned char dropFlag, CStringList& key) = 0;
  // Lets go of every listed resource as Remove does, head first.
  virtual ~CSharedResourceMgr();
  // SetValue(old, Add(dropFlag, key)).
  virtual CSharedResource* SetValue(CSharedResource* old, unsigned char dropFlag, CStringList& key);
  // Moves one holder from old to replacement; returns replacement.
  virtual CSharedResource* SetValue(CSharedResource* old, CSharedResource* replacement);

  // The first listed resource matching the key (no hold taken), else a new
  // one listed at the head with the list's hold.
  CSharedResource* Add(unsigned char dropFlag, CStringList& key);
  // Takes the resource out of the list with the list's hold; holders left
  // give it back through SafeRelease. Not listed: nothing.
  void Remove(CSharedResource* resource);

  int GetCount() const { return m_Resources.GetCount(); }
  CSharedResource* GetAt(int index) const;

 protected:
  // The drop flag Add was asked for, while it offers resources to Matches.
  unsigned char RequestedDropFlag() const { return m_RequestedDropFlag; }

  CObList m_Resources{10};

 private:
  unsigned char m_RequestedDropFlag = 0;
};
