// Page types: a factory names the MIME types and file extensions it serves,
// makes the content of a package item and the widget of each of its pages.
// Every factory is listed once in the process-wide registry at start-up.
#pragma once
#include "platform/CFString.h"
#include "viewer/core/ObList.h"
#include "viewer/package/ContentAttribute.h"

class IContent;
class CPageWidget;

class IPluginPageFactory : public CObject {
 public:
  ~IPluginPageFactory() override = default;

  // MIME types served, separated by ";".
  virtual PPx::CFString GetSupportedMime() = 0;
  // File extensions served, each with its leading dot, separated by ",".
  virtual PPx::CFString GetSupportedExtensions() = 0;
  // A new content for one package item with one reference, the caller's.
  // factory is the page type the content will refer to.
  virtual IContent* CreateContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                                  PPx::CFString mime, PPx::CFString extra,
                                  IPluginPageFactory* factory) = 0;
  // The widget of page relPage of the page's content; page is the CPage.
  virtual CPageWidget* CreateWidget(CObject* page, int relPage, int width, int height) = 0;
  virtual int GetNumPages(IContent* content, int width, int height) = 0;
  // Whether GetNumPages may answer differently for another page size; a
  // resize renumbers the book only when some content's count may change.
  virtual bool PageCountFollowsSize() { return false; }
  virtual ESide GetPreferredSide(IContent* content) = 0;
  // The content spreads over two facing pages.
  virtual bool GetCenterfold(IContent* content) = 0;
  virtual CObject* AsObject() = 0;
};

// Defaults every page type starts from: serves nothing, makes URL contents,
// one page per content, no preferred side, no centerfold, no widget.
class CPluginPageFactory : public IPluginPageFactory {
 public:
  CPluginPageFactory() : m_Self(this) {}
  ~CPluginPageFactory() override = default;
  CPluginPageFactory(const CPluginPageFactory&) = delete;
  CPluginPageFactory& operator=(const CPluginPageFactory&) = delete;

  PPx::CFString GetSupportedMime() override { return PPx::CFString(); }
  PPx::CFString GetSupportedExtensions() override { return PPx::CFString(); }
  // A CContentUrl of the five strings that refers to factory (not to this).
  IContent* CreateContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                          PPx::CFString mime, PPx::CFString extra,
                          IPluginPageFactory* factory) override;
  CPageWidget* CreateWidget(CObject*, int, int, int) override { return nullptr; }
  int GetNumPages(IContent*, int, int) override { return 1; }
  ESide GetPreferredSide(IContent*) override { return getPreferredSide(); }
  bool GetCenterfold(IContent*) override { return false; }
  CObject* AsObject() override { return m_Self; }

  ESide getPreferredSide() const { return m_PreferredSide; }

  // The registry: IPluginPageFactory pointers in registration order, not owned.
  static CObList PageFactories;

 private:
  CObject* m_Self;
  ESide m_PreferredSide = eNoSide;
};

// Appends the factory to the registry; a factory registered twice is listed twice.
void RegisterPageFactory(IPluginPageFactory* factory);
// Registers the factory unless it is null.
void RegisterFactory(CPluginPageFactory* factory);
// Empties the registry, deleting each factory from the head.
void UnRegisterPageFactory();
