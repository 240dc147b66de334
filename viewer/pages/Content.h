// The content tree of an open book: one reference-counted content per package
// item under a root, with listeners that hear of added, removed, discarded and
// refreshed children, the page numbers the book document writes, and the page
// objects a content hands out. CContent is the plain content and base of all.
#pragma once
#include <atomic>
#include <vector>

#include "platform/CFString.h"
#include "viewer/core/ObList.h"
#include "viewer/package/ContentAttributes.h"

class IContent;
class IPluginPageFactory;
class CContentUrl;
class CPage;

// Told of changes to the children of a content it listens to.
class IContentListener : public CObject {
 public:
  ~IContentListener() override = default;
  virtual void CL_AddContent(IContent* source, IContent* child, int index) = 0;
  virtual void CL_RemoveContent(IContent* source, IContent* child) = 0;
  virtual void CL_DiscardContents(IContent* source) = 0;
  virtual void CL_RefreshContents(IContent* source) = 0;
  virtual void CL_Listening(IContent* source) = 0;
  virtual void CL_UnListening(IContent* source) = 0;
};

class IContent : public CObject {
 public:
  ~IContent() override = default;

  // Reference count, changed atomically; the content deletes itself at 0.
  virtual int _AddRef() = 0;
  virtual int _Release() = 0;
  // The content's own page count, as the page numbering stored it.
  virtual int GetComputedPageNo() = 0;
  virtual void SetComputedPageNo(int pages) = 0;
  // The content's first page number in the book.
  virtual int GetAuxData() = 0;
  virtual void SetAuxData(int firstPage) = 0;
  virtual IPluginPageFactory* GetPageFactory() = 0;
  virtual int GetNumPages(int width, int height) = 0;
  // The page object of page pageNo, page relPage of this content; null when
  // the content has none for it.
  virtual CPage* GetPage(CObject* flipdoc, int pageNo, int relPage) = 0;
  virtual PPx::CFString Name() = 0;
  virtual void AddListener(IContentListener* listener) = 0;
  virtual void RemoveListener(IContentListener* listener) = 0;
  virtual void BroadcastAddContent(IContent* child, int index) = 0;
  virtual void BroadcastRemoveContent(IContent* child) = 0;
  virtual void BroadcastRefreshContents() = 0;
  virtual IContent* GetContent(int index) = 0;
  virtual int GetContentCount() = 0;
  // Index of the new child.
  virtual int AddContent(IContent* child, bool broadcast) = 0;
  virtual void InsertContent(int index, IContent* child, bool broadcast) = 0;
  virtual int RemoveContent(IContent* child, bool broadcast) = 0;
  virtual int Discard(bool broadcast) = 0;
  virtual void DiscardContents(bool broadcast) = 0;
  // Own index in the parent (parent set to it), or -1 (parent set to null).
  virtual int ContentIndex(IContent*& parent) = 0;
  virtual CObject* AsObject() = 0;
  virtual IContentAttribute* Attribute() = 0;
  virtual int getAuxData() { return GetAuxData(); }
  virtual void setAuxData(int firstPage) { SetAuxData(firstPage); }
  virtual int getContentCount() { return GetContentCount(); }
  virtual IContent* getContent(int index) = 0;
  // "Content", "ContentUrl", "MultiPageContent", "IdxContent", or a page
  // type's own content type name.
  virtual PPx::CFString getType() = 0;

  // The parent that holds this content, not counted; set by the parent.
  virtual IContent* getParent() = 0;
  virtual void setParent(IContent* parent) = 0;
  // Releases the pages of this content and of all its descendants.
  virtual void FlushPages() = 0;
  // Book pages the content fills: its page count, doubled for a centerfold.
  virtual int GetNumPhysicalPages(int width, int height) = 0;
  // Whether the page count may change with the page size (pages laid out
  // from a list, a page type that says so).
  virtual bool PageCountFollowsSize() = 0;
};

class CContent : public IContent {
 public:
  // One reference, the creator's. With a factory the preferred side and the
  // centerfold flag come from it; without one: no preference, no centerfold.
  CContent(PPx::CFString name, IPluginPageFactory* factory);
  CContent(const CContent&) = delete;
  CContent& operator=(const CContent&) = delete;

  int _AddRef() override;
  int _Release() override;
  int GetComputedPageNo() override { return m_ComputedPageNo; }
  void SetComputedPageNo(int pages) override { m_ComputedPageNo = pages; }
  int GetAuxData() override { return m_AuxData; }
  void SetAuxData(int firstPage) override { m_AuxData = firstPage; }
  IPluginPageFactory* GetPageFactory() override { return m_Factory; }
  int GetNumPages(int width, int height) override;
  // Single-page content: one page object, made on the first request (for a
  // centerfold only on its odd page number) and numbered with the content's
  // first page number.
  CPage* GetPage(CObject* flipdoc, int pageNo, int relPage) override;
  PPx::CFString Name() override { return m_Name; }
  void AddListener(IContentListener* listener) override;
  void RemoveListener(IContentListener* listener) override;
  void BroadcastAddContent(IContent* child, int index) override;
  void BroadcastRemoveContent(IContent* child) override;
  void BroadcastRefreshContents() override;
  // Constant time: the children are kept in an array, so a walk by index
  // over thousands of children stays linear.
  IContent* GetContent(int index) override;
  int GetContentCount() override { return static_cast<int>(m_Children.size()); }
  int AddContent(IContent* child, bool broadcast) override;
  // The child goes directly after the child at index, or to the end.
  void InsertContent(int index, IContent* child, bool broadcast) override;
  int RemoveContent(IContent* child, bool broadcast) override;
  int Discard(bool broadcast) override;
  void DiscardContents(bool broadcast) override;
  int ContentIndex(IContent*& parent) override;
  CObject* AsObject() override { return this; }
  IContentAttribute* Attribute() override { return &m_Attribute; }
  IContent* getContent(int index) override { return GetContent(index); }
  PPx::CFString getType() override { return "Content"; }
  IContent* getParent() override { return m_Parent; }
  void setParent(IContent* parent) override { m_Parent = parent; }
  void FlushPages() override;
  int GetNumPhysicalPages(int width, int height) override;
  bool PageCountFollowsSize() override;

  // Hook run at the end of construction; does nothing here.
  virtual void Initialize() {}
  // Flushes the pages and tells the listeners to refresh.
  virtual void ContentChange();
  virtual void BroadcastDiscardContents();
  // This content as a URL content; null for a plain content.
  virtual CContentUrl* GetContentUrl() { return nullptr; }

  CPage* getPageCache() const { return m_Page; }
  int getRefCount() const { return m_RefCount.load(); }

 protected:
  // Only _Release deletes a content. Children still present are released and
  // listeners still present are told that they no longer listen.
  ~CContent() override;

  // Calls fn on each listener present when the call starts, head first,
  // skipping any that a callback took out of the list.
  template <typename Fn>
  void ForEachListener(Fn fn);

  CContentAttributes m_Attribute;

 private:
  std::atomic<int> m_RefCount{1};
  IContent* m_Parent = nullptr;
  std::vector<IContent*> m_Children;  // one reference each, in order
  CObList m_Listeners{10};            // IContentListener*, not counted
  CPage* m_Page = nullptr;            // held through the content
  PPx::CFString m_Name;
  IPluginPageFactory* m_Factory;
  int m_AuxData = 0;
  int m_ComputedPageNo = 0;
};
