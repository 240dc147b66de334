// The table-of-contents page type: chosen for package items of type
// "application/x-toc"; its content (CTocContent) lists the book's indexed
// pages and its widgets (CwToc) draw them a page at a time. TocInitialization
// registers it.
#pragma once
#include "viewer/pagetypes/idx/IdxPageFactory.h"
#include "viewer/pagetypes/idx/TocContent.h"
#include "viewer/pagetypes/idx/wToc.h"

class CpfToc : public CIdxPageFactory<CTocContent, CwToc> {
 public:
  PPx::CFString GetSupportedMime() override { return "application/x-toc"; }
  PPx::CFString GetSupportedExtensions() override { return ".toc"; }
};

// Creates the page type and registers it; called once at program start.
void TocInitialization();
