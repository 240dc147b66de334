// CIdxPageFactory: what the table-of-contents and index page types share:
// a content of their own type made of the item's six arguments, and a
// widget of their own type for each page. Each type adds its MIME type and
// extension.
#pragma once
#include <utility>

#include "viewer/pages/PluginPageFactory.h"

template <typename Content, typename Widget>
class CIdxPageFactory : public CPluginPageFactory {
 public:
  IContent* CreateContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                          PPx::CFString mime, PPx::CFString extra,
                          IPluginPageFactory* factory) override {
    return new Content(std::move(name), std::move(docBase), std::move(url), std::move(mime),
                       std::move(extra), factory);
  }
  // The size is not used.
  CPageWidget* CreateWidget(CObject* page, int relPage, int, int) override {
    return new Widget(page, relPage);
  }
};
