#include "viewer/pages/PluginPageFactory.h"

#include "viewer/pages/Content.h"

CObList CPluginPageFactory::PageFactories(10);

IContent* CPluginPageFactory::CreateContent(PPx::CFString name, PPx::CFString docBase,
                                            PPx::CFString url, PPx::CFString mime,
                                            PPx::CFString extra, IPluginPageFactory* self) {
  return new CContentUrl(std::move(name), std::move(docBase), std::move(url), std::move(mime),
                         std::move(extra), self);
}
