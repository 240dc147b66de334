/*
 * Hands out one page object per relative page, made on the first request and found again by its
 * number afterwards. The list keeps a hold on each page; emptying it, in a flush or at
 * destruction, gives these holds back, and a page still held elsewhere lives on.
 */
#include "viewer/pages/MultiPageContent.h"

#include "viewer/pages/Page.h"

CMultiPageContent::CMultiPageContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                                     PPx::CFString mime, PPx::CFString extra,
                                     IPluginPageFactory* factory)
    : CContentUrl(std::move(name), std::move(docBase), std::move(url), std::move(mime),
                  std::move(extra), factory) {}

CMultiPageContent::~CMultiPageContent() {
  while (m_Pages.GetCount() > 0) static_cast<CPage*>(m_Pages.RemoveHead())->ReleaseThruContent();
}

CPage* CMultiPageContent::GetPage(CObject* flipdoc, int pageNo, int relPage) {
  // In a centerfold, relPage 4 and 5 both give 2, so the two halves find the same page.
  const int wanted = m_Attribute.getCenterfold() ? relPage / 2 : relPage;
  for (POSITION pos = m_Pages.GetHeadPosition(); pos;) {
    auto* page = static_cast<CPage*>(m_Pages.GetNext(pos));
    if (page->getRelPageNum() == wanted) {
      page->setPageNo(pageNo);
      return page;
    }
  }
  auto* page = new CPage(this, flipdoc, pageNo, wanted);
  m_Pages.AddTail(page);
  page->HoldThruContent();
  page->setPageNo(pageNo);
  return page;
}

void CMultiPageContent::FlushPages() {
  while (m_Pages.GetCount() > 0) static_cast<CPage*>(m_Pages.RemoveHead())->ReleaseThruContent();
  CContentUrl::FlushPages();
}
