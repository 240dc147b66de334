// The book's content tree: one content per page file or generated page, with
// its children, listeners, page settings and page numbers. Minimal form: what
// the book document and its numbering use; the page-loading layer completes it.
#pragma once
#include <vector>

#include "platform/CFString.h"
#include "viewer/core/ObList.h"
#include "viewer/package/ContentAttributes.h"

class IContent;
class IPluginPageFactory;
class CPage;

// Hears of changes to a content's children (generated pages follow the list).
class IContentListener {
 public:
  virtual ~IContentListener() = default;
  virtual void CL_AddContent(IContent* parent, IContent* child, int index) = 0;
  virtual void CL_RemoveContent(IContent* parent, IContent* child) = 0;
  virtual void CL_DiscardContents(IContent* content) = 0;
  virtual void CL_RefreshContents(IContent* content) = 0;
  virtual void CL_Listening(IContent* content) = 0;
  virtual void CL_UnListening(IContent* content) = 0;
};

class IContent {
 public:
  virtual ~IContent() = default;

  virtual int _AddRef() = 0;
  virtual int _Release() = 0;
  virtual CObject* AsObject() = 0;
  // "Content", "ContentUrl", "MultiPageContent", "IdxContent", "TocContent",
  // "OvContent" or "IndexContent".
  virtual PPx::CFString getType() = 0;
  virtual IPluginPageFactory* GetPageFactory() = 0;
  virtual IContentAttribute* Attribute() = 0;

  // The content's own physical page count and first page number, as the
  // numbering stores them.
  virtual int GetComputedPageNo() = 0;
  virtual void SetComputedPageNo(int pages) = 0;
  virtual int getAuxData() = 0;
  virtual void setAuxData(int firstPage) = 0;

  virtual IContent* getParent() = 0;
  virtual void setParent(IContent* parent) = 0;
  virtual int getContentCount() = 0;
  virtual IContent* getContent(int index) = 0;
  virtual IContent* GetContent(int index) = 0;

  virtual int AddContent(IContent* child, bool notify) = 0;
  virtual int InsertContent(int index, IContent* child, bool notify) = 0;
  virtual int RemoveContent(IContent* child, bool notify) = 0;
  virtual int Discard(bool notify) = 0;
  virtual void DiscardContents(bool notify) = 0;
  virtual void FlushPages() = 0;
  virtual int ContentIndex(IContent*& parent) = 0;
  virtual void AddListener(IContentListener* listener) = 0;
  virtual void RemoveListener(IContentListener* listener) = 0;
  virtual void BroadcastRefreshContents() = 0;

  virtual int GetNumPhysicalPages(int width, int height) = 0;
  virtual CPage* GetPage(CObject* document, int page, int relativePage) = 0;
};

// A content that stands for one URL of the book.
class IContentUrl {
 public:
  virtual ~IContentUrl() = default;
  virtual PPx::CFString getUrl() = 0;
};

// A plain content with a name and an optional page type. Made with no
// references; the holder that adds it (a parent) takes one, and the last
// _Release deletes it.
class CContent : public CObject, public IContent {
 public:
  CContent(PPx::CFString name, IPluginPageFactory* pageType);
  ~CContent() override;
  CContent(const CContent&) = delete;
  CContent& operator=(const CContent&) = delete;

  int _AddRef() override { return ++m_RefCount; }
  int _Release() override;
  CObject* AsObject() override { return this; }
  PPx::CFString getType() override { return "Content"; }
  IPluginPageFactory* GetPageFactory() override { return m_PageType; }
  IContentAttribute* Attribute() override { return &m_Attributes; }
  PPx::CFString getName() const { return m_Name; }

  int GetComputedPageNo() override { return m_ComputedPages; }
  void SetComputedPageNo(int pages) override { m_ComputedPages = pages; }
  int getAuxData() override { return m_FirstPage; }
  void setAuxData(int firstPage) override { m_FirstPage = firstPage; }

  IContent* getParent() override { return m_Parent; }
  void setParent(IContent* parent) override { m_Parent = parent; }
  int getContentCount() override { return static_cast<int>(m_Children.size()); }
  IContent* getContent(int index) override;
  IContent* GetContent(int index) override { return getContent(index); }

  int AddContent(IContent* child, bool notify) override;
  int InsertContent(int index, IContent* child, bool notify) override;
  int RemoveContent(IContent* child, bool notify) override;
  int Discard(bool notify) override;
  void DiscardContents(bool notify) override;
  void FlushPages() override;
  int ContentIndex(IContent*& parent) override;
  void AddListener(IContentListener* listener) override;
  void RemoveListener(IContentListener* listener) override;
  void BroadcastRefreshContents() override;

  int GetNumPhysicalPages(int width, int height) override;
  CPage* GetPage(CObject* document, int page, int relativePage) override;

 protected:
  PPx::CFString m_Name;
  IPluginPageFactory* m_PageType;
  CContentAttributes m_Attributes;
  int m_RefCount = 0;
  int m_ComputedPages = 0;
  int m_FirstPage = 0;
  IContent* m_Parent = nullptr;
  std::vector<IContent*> m_Children;
  std::vector<IContentListener*> m_Listeners;
  CPage* m_Page = nullptr;
};

// A content for one URL, as a page type's CreateContent makes it by default.
class CContentUrl : public CContent, public IContentUrl {
 public:
  CContentUrl(PPx::CFString name, PPx::CFString docBase, PPx::CFString url, PPx::CFString mime,
              PPx::CFString extra, IPluginPageFactory* pageType);
  PPx::CFString getType() override { return "ContentUrl"; }
  PPx::CFString getUrl() override { return m_Url; }
  PPx::CFString getDocBase() const { return m_DocBase; }
  PPx::CFString getMime() const { return m_Mime; }
  PPx::CFString getExtra() const { return m_Extra; }

 private:
  PPx::CFString m_DocBase;
  PPx::CFString m_Url;
  PPx::CFString m_Mime;
  PPx::CFString m_Extra;
};
