// The index page type: chosen for package items of type "application/x-idx";
// its content sorts the book's indexed pages by name under letter headings in
// two columns a page. IndexInitialization registers it.
#pragma once
#include "viewer/pages/PluginPageFactory.h"

class CpfIndex : public CPluginPageFactory {
 public:
  CpfIndex() = default;
  ~CpfIndex() override = default;

  PPx::CFString GetSupportedMime() override { return "application/x-idx"; }
  PPx::CFString GetSupportedExtensions() override { return ".idx"; }
  IContent* CreateContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                          PPx::CFString mime, PPx::CFString extra,
                          IPluginPageFactory* factory) override;
  // A new CwIndex for the page; the size is not used.
  CPageWidget* CreateWidget(CObject* page, int relPage, int width, int height) override;
};

// Creates the page type and registers it; called once at program start,
// after the table of contents.
void IndexInitialization();
