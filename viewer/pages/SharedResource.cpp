/*
 * Counts holds on resources, the manager's list being one of the holders. Add finds or makes a
 * listed resource but takes no hold for the caller; SetValue takes it and gives back the old one.
 * Once Remove has detached a resource, its own count alone decides when it is deleted.
 */
#include "viewer/pages/SharedResource.h"

CSharedResource::CSharedResource(CSharedResourceMgr* manager, unsigned char dropFlag)
    : m_DropFlag(dropFlag), m_Mgr(manager) {}

void CSharedResource::SafeRelease() {
  if (m_Mgr) {
    // This call may delete the object, so nothing of it is touched afterwards.
    m_Mgr->SetValue(this, nullptr);
    return;
  }
  if (--m_RefCount <= 0) delete this;
}

CSharedResourceMgr::CSharedResourceMgr() = default;

CSharedResourceMgr::~CSharedResourceMgr() {
  while (m_Resources.GetCount() > 0) Remove(static_cast<CSharedResource*>(m_Resources.GetHead()));
}

CSharedResource* CSharedResourceMgr::GetAt(int index) const {
  POSITION pos = m_Resources.FindIndex(index);
  return pos ? static_cast<CSharedResource*>(m_Resources.GetAt(pos)) : nullptr;
}

CSharedResource* CSharedResourceMgr::Add(unsigned char dropFlag, CStringList& key) {
  // Set before the loop because Matches may read it through RequestedDropFlag.
  m_RequestedDropFlag = dropFlag;
  for (POSITION pos = m_Resources.GetHeadPosition(); pos;) {
    auto* resource = static_cast<CSharedResource*>(m_Resources.GetNext(pos));
    if (Matches(resource, key)) return resource;
  }
  CSharedResource* resource = CreateResource(dropFlag, key);
  if (!resource) return nullptr;
  resource->setMgr(this);
  m_Resources.AddHead(resource);
  resource->m_RefCount = 1;
  return resource;
}

CSharedResource* CSharedResourceMgr::SetValue(CSharedResource* old, unsigned char dropFlag,
                                              CStringList& key) {
  // Add runs before old is given up, so a key that finds old again keeps it, count unchanged,
  // instead of deleting and remaking it.
  return SetValue(old, Add(dropFlag, key));
}

CSharedResource* CSharedResourceMgr::SetValue(CSharedResource* old, CSharedResource* replacement) {
  if (old == replacement) return replacement;
  if (old) {
    --old->m_RefCount;
    if (old->m_Mgr != this) {
      // Detached from this manager: the resource's own count decides.
      if (old->m_RefCount <= 0) delete old;
    } else if (old->m_RefCount <= 1 && old->m_DropFlag) {
      // With one holder and the list the count was 2 and is now 1: only the list is left.
      if (POSITION pos = m_Resources.Find(old)) {
        m_Resources.RemoveAt(pos);
        delete old;
      }
    }
  }
  if (!replacement) return nullptr;
  if (!m_Resources.Find(replacement)) {
    m_Resources.AddTail(replacement);
    replacement->setMgr(this);
    // The list's hold; the holder's own follows, so a resource arriving with count 0 leaves with
    // 2.
    ++replacement->m_RefCount;
  }
  ++replacement->m_RefCount;
  return replacement;
}

void CSharedResourceMgr::Remove(CSharedResource* resource) {
  if (!resource) return;
  POSITION pos = m_Resources.Find(resource);
  if (!pos) return;
  m_Resources.RemoveAt(pos);
  if (--resource->m_RefCount > 0)
    resource->setMgr(nullptr);
  else
    delete resource;
}
