// The content provider of a main window: reads a book's package document and
// bookmark file and hands the book document the items in spine order, the
// page settings of each item, its bookmarks and the book settings.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/CFData.h"
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "viewer/core/ObList.h"

class IContent;
class IContentAttribute;
class IContentProvider;
class IContentProxy;
class CBookAttributes;
class CContentProviderHelper;
class XMLController;

// One item of the package: the spine item's key, the manifest href and its
// media type.
class ContentData : public CObject {
 public:
  ContentData() = default;
  ContentData(PPx::CFString id, PPx::CFString url, PPx::CFString mime)
      : m_Id(std::move(id)), m_Url(std::move(url)), m_Mime(std::move(mime)) {}

  PPx::CFString m_Id;
  PPx::CFString m_Url;
  PPx::CFString m_Mime;
};

// The book document's side: told before a package's contents go and after
// new ones have been read.
class IContentProviderListener : public CObject {
 public:
  ~IContentProviderListener() override = default;
  virtual void CPL_NewContents(IContentProvider* provider) = 0;
  virtual void CPL_ReleasingContents(IContentProvider* provider) = 0;
};

class IContentProviderHelper : public CObject {
 public:
  ~IContentProviderHelper() override = default;
  virtual bool AddListener(IContentProviderListener* listener) = 0;
  virtual void RemoveListener(IContentProviderListener* listener) = 0;
  virtual void BroadcastContentsReady() = 0;
  virtual void BroadcastReleasingContents() = 0;
  // The provider's own page factories (IPluginPageFactory*).
  virtual CObList* PageFactories() = 0;
  virtual void InitFactory() = 0;
  // A ready-made root content, when the provider has one.
  virtual IContent* GetContentSource() = 0;
  virtual void SetContentSource(IContent* source) = 0;

  IContent* getContentSource() { return GetContentSource(); }
};

class IContentProvider : public IContentProviderHelper {
 public:
  virtual bool ContentsAreReady() = 0;
  virtual int Count() = 0;
  virtual bool GetItem(int index, PPx::CFString& id, PPx::CFString& url, PPx::CFString& mime,
                       IContentProxy*& proxy) = 0;
  virtual bool BeingDestroyed() = 0;
  virtual void GetContentAttribute(PPx::CFString id, IContentAttribute* attribute) = 0;
  virtual void GetLocalProperty(PPx::CFString key, IContentAttribute* attribute) = 0;
  // The folder against which the items' URLs resolve.
  virtual PPx::CFString getBasePath() = 0;
};

class CContentProvider : public IContentProvider {
 public:
  // bookAttributes: the book settings that each package read fills; not owned.
  explicit CContentProvider(CBookAttributes* bookAttributes);
  ~CContentProvider() override;
  CContentProvider(const CContentProvider&) = delete;
  CContentProvider& operator=(const CContentProvider&) = delete;

  // The provider announces nothing itself; the main window tells the book.
  bool AddListener(IContentProviderListener*) override { return true; }
  void RemoveListener(IContentProviderListener*) override {}
  void BroadcastContentsReady() override {}
  void BroadcastReleasingContents() override {}
  CObList* PageFactories() override;
  void InitFactory() override;
  IContent* GetContentSource() override { return nullptr; }
  void SetContentSource(IContent*) override {}

  bool ContentsAreReady() override { return false; }
  int Count() override { return static_cast<int>(m_Items.size()); }
  // Always true. mime is cleared first; an index past the items changes
  // nothing else. An item without a URL reads "Empty". proxy is not touched.
  bool GetItem(int index, PPx::CFString& id, PPx::CFString& url, PPx::CFString& mime,
               IContentProxy*& proxy) override;
  bool BeingDestroyed() override { return false; }
  // The package's page settings of the spine item id; nothing before a read.
  void GetContentAttribute(PPx::CFString id, IContentAttribute* attribute) override;
  // Hands the first bookmark whose content key is key to the attribute
  // record (as a copy) and drops it from the list, so it is given out once.
  void GetLocalProperty(PPx::CFString key, IContentAttribute* attribute) override;
  PPx::CFString getBasePath() override { return m_BasePath; }

  virtual CContentProviderHelper* Helper() { return m_Helper; }
  virtual void setRootContent(IContent*) {}
  virtual IContent* getRootContent() { return nullptr; }

  // Reads a package document (from data when given, else from opfPath, which
  // may be a URL) and the book's bookmark file. False when the document
  // cannot be read or lacks metadata, manifest or spine; the previous items
  // and bookmarks then stay.
  bool OpenOpfFile(PPx::CFString opfPath, PPx::CFString bookUrl, WindowRef window,
                   PPx::CFData* data);
  // The same with the tables of the package document at opfPath already
  // read (non-null): a package checked before it opens is read once.
  void OpenTables(PPx::CFString opfPath, PPx::CFString bookUrl,
                  std::unique_ptr<XMLController> tables);

  // The bookmark file of a book: bookmark folder + "_bm" + MD5 of bookUrl
  // (of opfPath when bookUrl is empty) + ".plist".
  // Forgets the package read last: no items, bookmarks or base folder.
  void Clear();

  static PPx::CFString BookmarkFileName(PPx::CFString opfPath, PPx::CFString bookUrl);

  bool hasOverview() const { return m_HasOverview; }
  bool hasToc() const { return m_HasToc; }
  bool hasIndex() const { return m_HasIndex; }
  // The bookmarks not yet handed out (CPageBookmark*); null before a read.
  const CObList* getBookmarks() const { return m_Bookmarks; }
  // The book's bookmark file exists but could not be read: it is kept as it
  // is until the reader changes a bookmark.
  bool BookmarkFileDamaged() const { return m_BookmarkFileDamaged; }
  XMLController* getXMLController() { return m_Controller; }

 private:
  void DeleteBookmarks();
  // Reads the book settings, the bookmark file and the items from the
  // package's tables.
  void UseTables(const PPx::CFString& opfPath, const PPx::CFString& bookUrl);

  PPx::CFString m_BasePath;
  // By index: a book opens by asking for every item in turn.
  std::vector<ContentData> m_Items;
  CBookAttributes* m_BookAttributes;
  XMLController* m_Controller = nullptr;
  CObList* m_Bookmarks = nullptr;  // CPageBookmark*, owned
  // The places in m_Bookmarks of the bookmarks not yet handed out, by
  // content key, in file order: each page of a book finds its own without
  // a walk over all the others.
  struct KeyedBookmarks {
    std::vector<POSITION> places;
    std::size_t next = 0;  // places before it are handed out
  };
  std::unordered_map<std::u16string, KeyedBookmarks> m_BookmarksByKey;
  bool m_BookmarkFileDamaged = false;
  bool m_HasOverview = false;
  bool m_HasToc = false;
  bool m_HasIndex = false;
  CContentProviderHelper* m_Helper;
};
