// The thumbnail-overview page type: chosen for package items of type
// "application/x-tmb" (by type only); its content (COvContent) lays the
// book's indexed pages out as a grid of thumbnails and its widgets
// (CwOverview) draw them a page at a time. OverviewInitialization registers it.
#pragma once
#include "viewer/pagetypes/idx/IdxPageFactory.h"
#include "viewer/pagetypes/overview/OvContent.h"
#include "viewer/pagetypes/overview/wOverview.h"

class CpfOverview : public CIdxPageFactory<COvContent, CwOverview> {
 public:
  PPx::CFString GetSupportedMime() override { return "application/x-tmb"; }
  PPx::CFString GetSupportedExtensions() override { return ".tmb"; }
};

// Creates the page type and registers it; called once at program start.
void OverviewInitialization();
