// The index page type: chosen for package items of type "application/x-idx";
// its content (CIndexContent) sorts the book's indexed pages by name under
// letter headings in two columns a page, drawn by CwIndex.
// IndexInitialization registers it.
#pragma once
#include "viewer/pagetypes/idx/IdxPageFactory.h"
#include "viewer/pagetypes/idx/IndexContent.h"
#include "viewer/pagetypes/idx/wIndex.h"

class CpfIndex : public CIdxPageFactory<CIndexContent, CwIndex> {
 public:
  PPx::CFString GetSupportedMime() override { return "application/x-idx"; }
  PPx::CFString GetSupportedExtensions() override { return ".idx"; }
};

// Creates the page type and registers it; called once at program start,
// after the table of contents.
void IndexInitialization();
