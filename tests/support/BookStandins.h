// Small page types, contents and a content provider over a fixed item list,
// for tests and benchmarks of the book document, its numbering and lookups.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "viewer/pages/Content.h"
#include "viewer/pages/ContentProvider.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/PluginPageFactory.h"

namespace lt::test {

// A page type with fixed MIME types, extensions, page count, preferred side
// and centerfold flag. With a content type other than "ContentUrl" it makes
// generated-page contents of that type, which listen to their parent list.
class FakePageType : public CPluginPageFactory {
 public:
  FakePageType(std::string name, std::string mime, std::string extensions, int pages = 1,
               int side = 2, bool centerfold = false, std::string contentType = "ContentUrl");

  PPx::CFString GetSupportedMime() override { return PPx::CFString(m_Mime.c_str()); }
  PPx::CFString GetSupportedExtensions() override { return PPx::CFString(m_Extensions.c_str()); }
  IContent* CreateContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                          PPx::CFString mime, PPx::CFString extra,
                          IPluginPageFactory* self) override;
  ESide GetPreferredSide(IContent*) override { return static_cast<ESide>(m_Side); }
  bool GetCenterfold(IContent*) override { return m_Centerfold; }
  int GetNumPages(IContent* content, int width, int height) override;
  bool PageCountFollowsSize() override { return countFollowsSize; }

  const std::string& name() const { return m_Name; }
  int lastWidth = -1;
  int lastHeight = -1;
  // Page count per URL, overriding the fixed count.
  std::function<int(const std::string& url)> pagesFor;
  // What the page type says of its counts: they may change with the size.
  bool countFollowsSize = false;

 private:
  std::string m_Name, m_Mime, m_Extensions;
  int m_Pages, m_Side;
  bool m_Centerfold;
  std::string m_ContentType;
};

// A generated page (table of contents, overview, index) that follows its list.
class FakeGeneratedContent : public CContentUrl, public IContentListener {
 public:
  FakeGeneratedContent(PPx::CFString type, PPx::CFString docBase, PPx::CFString url,
                       PPx::CFString mime, IPluginPageFactory* pageType);
  PPx::CFString getType() override { return m_Type; }

  void CL_AddContent(IContent*, IContent*, int) override {}
  void CL_RemoveContent(IContent*, IContent*) override {}
  void CL_DiscardContents(IContent*) override { ++discards; }
  void CL_RefreshContents(IContent*) override { ++refreshes; }
  void CL_Listening(IContent*) override { ++listening; }
  void CL_UnListening(IContent*) override {}

  int discards = 0, refreshes = 0, listening = 0;

 private:
  PPx::CFString m_Type;
};

// A content provider over a fixed item list (id, href, MIME type).
class FakeProvider : public IContentProvider {
 public:
  struct Item {
    std::string id, href, mime;
  };

  bool AddListener(IContentProviderListener*) override { return true; }
  void RemoveListener(IContentProviderListener*) override {}
  bool BeingDestroyed() override { return false; }
  bool ContentsAreReady() override { return false; }
  void BroadcastContentsReady() override {}
  void BroadcastReleasingContents() override {}
  IContent* GetContentSource() override { return nullptr; }
  void SetContentSource(IContent*) override {}
  CObList* PageFactories() override { return &factories; }
  void InitFactory() override { ++initFactoryCalls; }
  PPx::CFString getBasePath() override { return PPx::CFString(base.c_str()); }
  int Count() override { return static_cast<int>(items.size()); }
  bool GetItem(int i, PPx::CFString& id, PPx::CFString& href, PPx::CFString& mime,
               IContentProxy*& proxy) override;
  void GetContentAttribute(PPx::CFString key, IContentAttribute* attr) override;
  void GetLocalProperty(PPx::CFString key, IContentAttribute* attr) override;

  std::vector<Item> items;
  std::string base = "/books/b/";
  CObList factories{10};
  int initFactoryCalls = 0;
  // Page settings and bookmarks by item id and href.
  std::function<void(const std::string& id, IContentAttribute*)> onAttributes;
  std::function<void(const std::string& href, IContentAttribute*)> onLocalProperty;
};

std::string Utf8(const PPx::CFString& s);

}  // namespace lt::test
