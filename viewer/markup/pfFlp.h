// The markup page type: shows a book's own ".flp" pages. CpfFlp is its
// factory; FlpInitialization registers it at program start.
#pragma once
#include "viewer/pages/PluginPageFactory.h"

class CpfFlp : public CPluginPageFactory {
 public:
  CpfFlp() = default;
  ~CpfFlp() override = default;

  PPx::CFString GetSupportedMime() override { return PPx::CFString("application/x-flp"); }
  PPx::CFString GetSupportedExtensions() override { return PPx::CFString(".flp"); }
  // A new CpwFlp for the page; the other arguments are not needed.
  CPageWidget* CreateWidget(CObject* page, int relPage, int width, int height) override;
};

// Creates the markup page type and registers it; called once at program start.
void FlpInitialization();
