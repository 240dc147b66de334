#include "viewer/pages/Page.h"

#include "viewer/pages/Content.h"

CPage::CPage(IContent* content, CObject* flipdoc, int pageNo, int relPage)
    : m_PageNo(pageNo), m_RelPageNo(relPage), m_Content(content), m_Flipdoc(flipdoc) {}

void CPage::HoldContainer() {
  if (m_Content) m_Content->_AddRef();
  ++m_RefCount;
}

void CPage::ReleaseContainer() {
  // The page's own count keeps it alive while the content lets go.
  if (m_Content) m_Content->_Release();
  if (--m_RefCount == 0) delete this;
}

void CPage::HoldThruContent() { ++m_RefCount; }

void CPage::ReleaseThruContent() {
  m_Flags |= kDisposed;
  if (--m_RefCount == 0) delete this;
}
