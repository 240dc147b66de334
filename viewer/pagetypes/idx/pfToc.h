// The table-of-contents page type: chosen for package items of type
// "application/x-toc"; its content lists the book's indexed pages and its
// widgets draw them a page at a time. TocInitialization registers it.
#pragma once
#include "viewer/pages/PluginPageFactory.h"

class CpfToc : public CPluginPageFactory {
 public:
  CpfToc() = default;
  ~CpfToc() override = default;

  PPx::CFString GetSupportedMime() override { return "application/x-toc"; }
  PPx::CFString GetSupportedExtensions() override { return ".toc"; }
  // A new CTocContent of the six arguments.
  IContent* CreateContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                          PPx::CFString mime, PPx::CFString extra,
                          IPluginPageFactory* factory) override;
  // A new CwToc for the page; the size is not used.
  CPageWidget* CreateWidget(CObject* page, int relPage, int width, int height) override;
};

// Creates the page type and registers it; called once at program start.
void TocInitialization();
