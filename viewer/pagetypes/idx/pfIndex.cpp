#include "viewer/pagetypes/idx/pfIndex.h"

#include "viewer/pagetypes/idx/IndexContent.h"
#include "viewer/pagetypes/idx/wIndex.h"

IContent* CpfIndex::CreateContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                                  PPx::CFString mime, PPx::CFString extra,
                                  IPluginPageFactory* factory) {
  return new CIndexContent(std::move(name), std::move(docBase), std::move(url), std::move(mime),
                           std::move(extra), factory);
}

CPageWidget* CpfIndex::CreateWidget(CObject* page, int relPage, int, int) {
  return new CwIndex(page, relPage);
}

void IndexInitialization() { RegisterFactory(new CpfIndex); }
