/*
 * Implements a reference-counted tree of contents in which a parent owns one reference on each
 * child, while the child's pointer to its parent is not counted. AddContent, InsertContent and
 * RemoveContent keep the child array, the parent pointer and the count in step and can tell the
 * listeners. A content also keeps at most one page object, made by GetPage and given up by
 * FlushPages, which walks down the subtree. The factory, when present, supplies the page counts
 * and layout attributes.
 */
#include "viewer/pages/Content.h"

#include <algorithm>
#include <vector>

#include "viewer/pages/Page.h"
#include "viewer/pages/PluginPageFactory.h"

CContent::CContent(PPx::CFString name, IPluginPageFactory* factory)
    : m_Name(std::move(name)), m_Factory(factory) {
  if (m_Factory) {
    m_Attribute.setPreferredSide(m_Factory->GetPreferredSide(this));
    m_Attribute.setCenterfold(m_Factory->GetCenterfold(this));
  } else {
    m_Attribute.setPreferredSide(eNoSide);
    m_Attribute.setCenterfold(false);
  }
  Initialize();
}

CContent::~CContent() {
  // A listener must not keep a pointer to a content that is gone.
  while (m_Listeners.GetCount() > 0)
    static_cast<IContentListener*>(m_Listeners.RemoveHead())->CL_UnListening(this);
  // Children the owner did not discard would otherwise never be freed.
  while (!m_Children.empty()) {
    IContent* child = m_Children.back();
    m_Children.pop_back();
    // Others may still hold the child, and it must not keep a pointer to this dying parent.
    if (child->getParent() == this) child->setParent(nullptr);
    child->_Release();
  }
  if (CPage* page = m_Page) {
    m_Page = nullptr;
    page->ReleaseThruContent();
  }
}

int CContent::_AddRef() { return ++m_RefCount; }

int CContent::_Release() {
  // Kept in a local because the member is gone after the delete.
  const int count = --m_RefCount;
  if (count == 0) delete this;
  return count;
}

int CContent::GetNumPages(int width, int height) {
  return m_Factory ? m_Factory->GetNumPages(this, width, height) : 0;
}

int CContent::GetNumPhysicalPages(int width, int height) {
  const int pages = GetNumPages(width, height);
  return m_Attribute.getCenterfold() ? pages * 2 : pages;
}

bool CContent::PageCountFollowsSize() { return m_Factory && m_Factory->PageCountFollowsSize(); }

CPage* CContent::GetPage(CObject* flipdoc, int pageNo, int relPage) {
  // A centerfold first asked for page 4 gives null; page 5 makes the object, and from then on even
  // numbers get that same object too.
  if (!m_Page) {
    // A centerfold's one page object is made for its odd page.
    if (m_Attribute.getCenterfold() && pageNo % 2 == 0) return nullptr;
    m_Page = new CPage(this, flipdoc, pageNo, relPage);
    m_Page->HoldThruContent();
  }
  // Renumbered on each request, as the first page number may have changed since the page was made.
  m_Page->setPageNo(getAuxData());
  return m_Page;
}

template <typename Fn>
void CContent::ForEachListener(Fn fn) {
  // The copy lets callbacks change the list without upsetting the walk.
  std::vector<IContentListener*> listeners;
  listeners.reserve(static_cast<size_t>(m_Listeners.GetCount()));
  for (POSITION pos = m_Listeners.GetHeadPosition(); pos;)
    listeners.push_back(static_cast<IContentListener*>(m_Listeners.GetNext(pos)));
  for (IContentListener* listener : listeners)
    if (m_Listeners.Find(listener)) fn(listener);
}

void CContent::AddListener(IContentListener* listener) {
  if (!listener || m_Listeners.Find(listener)) return;
  // Added at the head, so the newest listener is called first.
  m_Listeners.AddHead(listener);
  listener->CL_Listening(this);
}

void CContent::RemoveListener(IContentListener* listener) {
  if (!listener) return;
  m_Listeners.Take(listener);
  listener->CL_UnListening(this);
}

void CContent::BroadcastAddContent(IContent* child, int index) {
  ForEachListener([&](IContentListener* l) { l->CL_AddContent(this, child, index); });
}

void CContent::BroadcastRemoveContent(IContent* child) {
  ForEachListener([&](IContentListener* l) { l->CL_RemoveContent(this, child); });
}

void CContent::BroadcastDiscardContents() {
  ForEachListener([&](IContentListener* l) { l->CL_DiscardContents(this); });
}

void CContent::BroadcastRefreshContents() {
  ForEachListener([&](IContentListener* l) { l->CL_RefreshContents(this); });
}

void CContent::ContentChange() {
  // The pages go first, so a listener that asks for one while refreshing gets a new object.
  FlushPages();
  BroadcastRefreshContents();
}

IContent* CContent::GetContent(int index) {
  if (index < 0 || index >= GetContentCount()) return nullptr;
  return m_Children[static_cast<size_t>(index)];
}

int CContent::AddContent(IContent* child, bool broadcast) {
  if (!child) return -1;
  const int index = GetContentCount();
  child->_AddRef();
  m_Children.push_back(child);
  child->setParent(this);
  if (broadcast) BroadcastAddContent(child, index);
  return index;
}

void CContent::InsertContent(int index, IContent* child, bool broadcast) {
  if (!child) return;
  // With children A B C, index 0 puts the new child between A and B, while -1 or 3 puts it last.
  child->_AddRef();
  // After the child at index; an index out of range appends.
  if (index < 0 || index >= GetContentCount())
    m_Children.push_back(child);
  else
    m_Children.insert(m_Children.begin() + index + 1, child);
  child->setParent(this);
  if (broadcast) BroadcastAddContent(child, index);
}

int CContent::RemoveContent(IContent* child, bool broadcast) {
  if (!child) return -1;
  // Listeners are told while the child is still linked and referenced by this content.
  if (broadcast) BroadcastRemoveContent(child);
  // Only this content's own child is unlinked; a content that belongs to
  // another parent keeps its place there.
  if (child->getParent() == this) child->setParent(nullptr);
  auto it = std::find(m_Children.begin(), m_Children.end(), child);
  if (it != m_Children.end()) {
    m_Children.erase(it);
    // This may delete the child, so it must be the last use of it.
    child->_Release();
  }
  return -1;
}

int CContent::Discard(bool broadcast) {
  FlushPages();
  // The parent's release can delete this content, so no member may be touched after this call.
  if (IContent* parent = m_Parent) return parent->RemoveContent(this, broadcast);
  return -1;
}

// The children are removed without notice one by one; listeners then get a single discard message.
void CContent::DiscardContents(bool broadcast) {
  FlushPages();
  while (!m_Children.empty()) RemoveContent(m_Children.back(), false);
  if (broadcast) BroadcastDiscardContents();
}

int CContent::ContentIndex(IContent*& parent) {
  int index = -1;
  // A CContent parent has its array searched directly; other parents are asked child by child
  // through the interface.
  if (auto* plain = dynamic_cast<CContent*>(m_Parent)) {
    const auto& siblings = plain->m_Children;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it != siblings.end()) index = static_cast<int>(it - siblings.begin());
  } else if (m_Parent) {
    const int count = m_Parent->GetContentCount();
    for (int i = 0; i < count && index < 0; ++i)
      if (m_Parent->GetContent(i) == this) index = i;
  }
  parent = index >= 0 ? m_Parent : nullptr;
  return index;
}

void CContent::FlushPages() {
  if (CPage* page = m_Page) {
    // Cleared before the release, so that nothing the release sets off can find the old page here.
    m_Page = nullptr;
    page->ReleaseThruContent();
  }
  for (size_t i = 0; i < m_Children.size(); ++i) m_Children[i]->FlushPages();
}
