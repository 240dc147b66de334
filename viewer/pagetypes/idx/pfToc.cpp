#include "viewer/pagetypes/idx/pfToc.h"

#include "viewer/pagetypes/idx/TocContent.h"
#include "viewer/pagetypes/idx/wToc.h"

IContent* CpfToc::CreateContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                                PPx::CFString mime, PPx::CFString extra,
                                IPluginPageFactory* factory) {
  return new CTocContent(std::move(name), std::move(docBase), std::move(url), std::move(mime),
                         std::move(extra), factory);
}

CPageWidget* CpfToc::CreateWidget(CObject* page, int relPage, int, int) {
  return new CwToc(page, relPage);
}

void TocInitialization() { RegisterFactory(new CpfToc); }
