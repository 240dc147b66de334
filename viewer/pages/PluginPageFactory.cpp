/*
 * Keeps the list of registered page factories and wraps a page's address data in a new
 * CContentUrl.
 */
#include "viewer/pages/PluginPageFactory.h"

#include "viewer/pages/ContentUrl.h"

CObList CPluginPageFactory::PageFactories(10);

IContent* CPluginPageFactory::CreateContent(PPx::CFString name, PPx::CFString docBase,
                                            PPx::CFString url, PPx::CFString mime,
                                            PPx::CFString extra, IPluginPageFactory* factory) {
  return new CContentUrl(std::move(name), std::move(docBase), std::move(url), std::move(mime),
                         std::move(extra), factory);
}

void RegisterPageFactory(IPluginPageFactory* factory) {
  // The list takes ownership: a factory must come from new and be registered once, as
  // UnRegisterPageFactory deletes each entry.
  CPluginPageFactory::PageFactories.AddTail(factory);
}

void RegisterFactory(CPluginPageFactory* factory) {
  if (factory) RegisterPageFactory(factory);
}

void UnRegisterPageFactory() {
  // Each factory leaves the list before it is deleted, so the list never holds a deleted one.
  CObList& list = CPluginPageFactory::PageFactories;
  while (list.GetCount() > 0) delete static_cast<IPluginPageFactory*>(list.RemoveHead());
}
