/*
 * Keeps pages listed from least to most recently used, where each entry stands for one hold on
 * that page. Callers pass their hold to Dispose, which stores it, or releases it at once while the
 * cache is disabled or has no capacity. The derived kinds differ only in which hold they give
 * back.
 */
#include "viewer/pages/Cache.h"

#include "viewer/pages/Page.h"

CCache::CCache(CObList* owner, int capacity) : m_Owner(owner), m_Capacity(capacity) {
  if (m_Owner) m_Owner->AddTail(this);
}

CCache::~CCache() {
  // The kinds release their items in their own destructors, where their
  // ReleaseOneItem is still theirs; the base has nothing of its own to give.
  ReleaseItems();
  if (m_Owner) {
    if (POSITION pos = m_Owner->Find(this)) m_Owner->RemoveAt(pos);
  }
}

void CCache::Dispose(CObject* page) {
  if (!page) return;
  CObject* item = ValidItem(page);
  if (!item) return;
  if (!m_Enabled || m_Capacity <= 0) {
    ReleaseOneItem(item);
    return;
  }
  // The page already has a hold here, so the extra one goes back and the page moves to the tail: A
  // B C becomes B C A after Dispose(A).
  if (POSITION pos = m_Items.Find(item)) {
    ReleaseOneItem(item);
    m_Items.RemoveAt(pos);
    m_Items.AddTail(item);
    return;
  }
  // With capacity 2 and A B listed, Dispose(C) releases A and leaves B C.
  if (m_Items.GetCount() >= m_Capacity) {
    CObject* oldest = m_Items.RemoveHead();
    ReleaseOneItem(oldest);
  }
  m_Items.AddTail(item);
}

void CCache::Prune(CObject* page) {
  if (!m_Enabled || !page) return;
  if (POSITION pos = m_Items.Find(page)) {
    m_Items.RemoveAt(pos);
    ReleaseOneItem(page);
  }
}

bool CCache::Exists(CObject* page) const { return page && m_Items.Find(page) != 0; }

CObject* CCache::GetPage(int index) const { return m_Items.GetAt(m_Items.FindIndex(index)); }

void CCache::ReleaseItems() {
  while (m_Items.GetCount() > 0) ReleaseOneItem(m_Items.RemoveHead());
}

void CCache::SetEnabled(bool enabled) {
  if (enabled == m_Enabled) return;
  m_Enabled = enabled;
  // A disabled cache must list nothing, since Prune ignores it.
  if (!enabled) ReleaseItems();
}

CCacheImage::~CCacheImage() { ReleaseItems(); }
void CCacheImage::ReleaseOneItem(CObject* item) {
  if (auto* page = dynamic_cast<CPage*>(item)) page->ReleaseImage();
}

CCacheWidget::~CCacheWidget() { ReleaseItems(); }
void CCacheWidget::ReleaseOneItem(CObject* item) {
  if (auto* page = dynamic_cast<CPage*>(item)) page->ReleaseWidget();
}

CCacheBoth::~CCacheBoth() { ReleaseItems(); }
void CCacheBoth::ReleaseOneItem(CObject* item) {
  if (auto* page = dynamic_cast<CPage*>(item)) page->ReleaseBoth();
}
