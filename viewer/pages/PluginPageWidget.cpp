#include "viewer/pages/PluginPageWidget.h"

#include "viewer/package/CustomOpf.h"
#include "viewer/package/Viewdoc.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"

CPluginPageWidget::CPluginPageWidget(CObject* page, unsigned char style)
    : CPageWidget(dynamic_cast<CPage*>(page), style) {
  setWidgetStyle(style);
}

IContent* CPluginPageWidget::Content() const {
  CPage* page = getPage();
  return page ? page->getContent() : nullptr;
}

PPx::CFString CPluginPageWidget::ContentUrl() const {
  IContent* content = Content();
  auto* url = dynamic_cast<IContentUrl*>(content);
  return url ? url->GetUrl() : PPx::CFString();
}

PPx::CFString CPluginPageWidget::Docbase() const {
  CPage* page = getPage();
  auto* doc = page ? dynamic_cast<CViewdoc*>(page->getFlipdoc()) : nullptr;
  CCustomOpf* book = doc ? doc->getOpf() : nullptr;
  return book ? book->getDocBase() : PPx::CFString();
}

IPluginPageFactory* CPluginPageWidget::PageFactory() const {
  IContent* content = Content();
  return content ? content->GetPageFactory() : nullptr;
}

int CPluginPageWidget::RelativePageNum() const {
  CPage* page = getPage();
  return page ? page->getRelPageNum() : 0;
}
