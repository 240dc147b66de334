/*
 * Looks up what a page type's widget needs by walking from its page to the content or the book on
 * each call. A step that finds nothing ends the walk with null, an empty string or 0.
 * ReadableLocation joins both walks and lets Scope decide whether the result is handed out.
 */
#include "viewer/pages/PluginPageWidget.h"

#include "viewer/core/Paths.h"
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
  // The cast gives null for null too, so a missing page and a content without a URL both end as an
  // empty string.
  auto* url = dynamic_cast<IContentUrl*>(content);
  return url ? url->GetUrl() : PPx::CFString();
}

PPx::CFString CPluginPageWidget::Docbase() const {
  CPage* page = getPage();
  auto* doc = page ? dynamic_cast<CViewdoc*>(page->getFlipdoc()) : nullptr;
  CCustomOpf* book = doc ? doc->getOpf() : nullptr;
  return book ? book->getDocBase() : PPx::CFString();
}

lt::BookScope CPluginPageWidget::Scope() const {
  return lt::BookScope::OfBase(Docbase().GetUtf8());
}

PPx::CFString CPluginPageWidget::ReadableLocation() const {
  const PPx::CFString url = ContentUrl();
  if (url.IsEmpty() || url == "Empty") return PPx::CFString();
  const PPx::CFString base = Docbase();
  if (base.IsEmpty()) return url;
  const PPx::CFString full = FormFullPath(base, url);
  // Scope is virtual, so a page type's override decides here.
  return Scope().MayRead(full.GetUtf8()) ? full : PPx::CFString();
}

IPluginPageFactory* CPluginPageWidget::PageFactory() const {
  IContent* content = Content();
  return content ? content->GetPageFactory() : nullptr;
}

int CPluginPageWidget::RelativePageNum() const {
  CPage* page = getPage();
  return page ? page->getRelPageNum() : 0;
}
