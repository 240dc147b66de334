#include "viewer/pages/Content.h"

#include <algorithm>

#include "viewer/pages/Page.h"
#include "viewer/pages/PluginPageFactory.h"

CContent::CContent(PPx::CFString name, IPluginPageFactory* pageType)
    : m_Name(std::move(name)), m_PageType(pageType) {
  if (m_PageType) {
    m_Attributes.setPreferredSide(static_cast<ESide>(m_PageType->GetPreferredSide(this)));
    m_Attributes.setCenterfold(m_PageType->GetCenterfold(this));
  } else {
    m_Attributes.setPreferredSide(eNoSide);
    m_Attributes.setCenterfold(false);
  }
}

CContent::~CContent() {
  for (IContent* child : m_Children) {
    child->setParent(nullptr);
    child->_Release();
  }
  m_Children.clear();
  delete m_Page;
}

int CContent::_Release() {
  const int count = --m_RefCount;
  if (count <= 0) delete this;
  return count;
}

IContent* CContent::getContent(int index) {
  if (index < 0 || index >= static_cast<int>(m_Children.size())) return nullptr;
  return m_Children[static_cast<size_t>(index)];
}

int CContent::AddContent(IContent* child, bool notify) {
  if (!child) return -1;
  child->_AddRef();
  m_Children.push_back(child);
  child->setParent(this);
  const int index = static_cast<int>(m_Children.size()) - 1;
  if (notify)
    for (IContentListener* l : m_Listeners) l->CL_AddContent(this, child, index);
  return index;
}

int CContent::InsertContent(int index, IContent* child, bool notify) {
  if (!child) return -1;
  child->_AddRef();
  // Placed after the child now at index, or at the end when there is none.
  size_t at = m_Children.size();
  if (index >= 0 && index < static_cast<int>(m_Children.size())) at = static_cast<size_t>(index) + 1;
  m_Children.insert(m_Children.begin() + static_cast<long>(at), child);
  child->setParent(this);
  if (notify)
    for (IContentListener* l : m_Listeners) l->CL_AddContent(this, child, static_cast<int>(at));
  return static_cast<int>(at);
}

int CContent::RemoveContent(IContent* child, bool notify) {
  auto it = std::find(m_Children.begin(), m_Children.end(), child);
  if (it == m_Children.end()) return -1;
  if (notify)
    for (IContentListener* l : m_Listeners) l->CL_RemoveContent(this, child);
  child->setParent(nullptr);
  m_Children.erase(it);
  child->_Release();
  return -1;
}

int CContent::Discard(bool notify) {
  FlushPages();
  if (m_Parent) m_Parent->RemoveContent(this, notify);
  return -1;
}

void CContent::DiscardContents(bool notify) {
  FlushPages();
  while (!m_Children.empty()) {
    IContent* child = m_Children.back();
    m_Children.pop_back();
    child->setParent(nullptr);
    child->_Release();
  }
  if (notify)
    for (IContentListener* l : m_Listeners) l->CL_DiscardContents(this);
}

void CContent::FlushPages() {
  delete m_Page;
  m_Page = nullptr;
  for (IContent* child : m_Children) child->FlushPages();
}

int CContent::ContentIndex(IContent*& parent) {
  parent = m_Parent;
  if (!m_Parent) return -1;
  for (int i = 0, n = m_Parent->getContentCount(); i < n; ++i)
    if (m_Parent->getContent(i) == this) return i;
  return -1;
}

void CContent::AddListener(IContentListener* listener) {
  if (!listener) return;
  if (std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end()) return;
  m_Listeners.insert(m_Listeners.begin(), listener);
  listener->CL_Listening(this);
}

void CContent::RemoveListener(IContentListener* listener) {
  auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
  if (it == m_Listeners.end()) return;
  m_Listeners.erase(it);
  listener->CL_UnListening(this);
}

void CContent::BroadcastRefreshContents() {
  for (IContentListener* l : m_Listeners) l->CL_RefreshContents(this);
}

int CContent::GetNumPhysicalPages(int width, int height) {
  if (!m_PageType) return 0;
  const int pages = m_PageType->GetNumPages(this, width, height);
  return m_Attributes.getCenterfold() ? pages * 2 : pages;
}

CPage* CContent::GetPage(CObject* /*document*/, int page, int /*relativePage*/) {
  // A centerfold spread has its one page object on the odd page number.
  if (m_Attributes.getCenterfold() && page % 2 == 0) return nullptr;
  if (!m_Page) m_Page = new CPage(m_FirstPage);
  m_Page->setPageNo(m_FirstPage);
  return m_Page;
}

CContentUrl::CContentUrl(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                         PPx::CFString mime, PPx::CFString extra, IPluginPageFactory* pageType)
    : CContent(std::move(name), pageType),
      m_DocBase(std::move(docBase)),
      m_Url(std::move(url)),
      m_Mime(std::move(mime)),
      m_Extra(std::move(extra)) {}
