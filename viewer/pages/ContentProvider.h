// The provider of an opened package as the book document sees it: its item
// list, base path, page types and the page settings it hands each content.
#pragma once
#include "platform/CFString.h"
#include "viewer/core/ObList.h"

class IContent;
class IContentAttribute;
class IContentProvider;
class IContentProxy;

// The book document's side: told before a package's contents go and after new
// ones have been read.
class IContentProviderListener : public CObject {
 public:
  virtual void CPL_NewContents(IContentProvider* provider) = 0;
  virtual void CPL_ReleasingContents(IContentProvider* provider) = 0;
};

class IContentProvider {
 public:
  virtual ~IContentProvider() = default;

  virtual bool AddListener(IContentProviderListener* listener) = 0;
  virtual void RemoveListener(IContentProviderListener* listener) = 0;
  virtual bool BeingDestroyed() = 0;
  virtual void ContentsAreReady() = 0;
  // A content that stands for the whole provider, or null.
  virtual IContent* getContentSource() = 0;

  // The provider's own page types (empty unless InitFactory filled it).
  virtual CObList* PageFactories() = 0;
  virtual void InitFactory() = 0;
  // The folder of the package document; relative locations resolve against it.
  virtual PPx::CFString getBasePath() = 0;
  virtual int Count() = 0;
  virtual bool GetItem(int i, PPx::CFString& id, PPx::CFString& href, PPx::CFString& mime,
                       IContentProxy*& proxy) = 0;
  virtual void GetContentAttribute(PPx::CFString key, IContentAttribute* attr) = 0;
  virtual void GetLocalProperty(PPx::CFString key, IContentAttribute* attr) = 0;
};
