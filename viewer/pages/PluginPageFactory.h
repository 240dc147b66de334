// A page type: names its MIME types and extensions, makes the content of a page
// file and says how many pages it takes. The global registry lists every page
// type in registration order. Minimal form for the book document.
#pragma once
#include "platform/CFString.h"
#include "viewer/core/ObList.h"

class IContent;

class IPluginPageFactory : public CObject {
 public:
  // MIME types separated by ";".
  virtual PPx::CFString GetSupportedMime() = 0;
  // Extensions with their dots, separated by ",".
  virtual PPx::CFString GetSupportedExtensions() = 0;
  virtual IContent* CreateContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                                  PPx::CFString mime, PPx::CFString extra,
                                  IPluginPageFactory* self) = 0;
  // 0 left, 1 right, 2 no preference.
  virtual int GetPreferredSide(IContent* content) = 0;
  virtual bool GetCenterfold(IContent* content) = 0;
  // The content's page count for a page content area of width by height.
  virtual int GetNumPages(IContent* content, int width, int height) = 0;
};

class CPluginPageFactory : public IPluginPageFactory {
 public:
  // The global registry, in registration order; not owned.
  static CObList PageFactories;

  // Makes a CContentUrl holding the five strings and the page type.
  IContent* CreateContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                          PPx::CFString mime, PPx::CFString extra,
                          IPluginPageFactory* self) override;
  int GetPreferredSide(IContent*) override { return 2; }
  bool GetCenterfold(IContent*) override { return false; }
  int GetNumPages(IContent*, int, int) override { return 1; }
};
