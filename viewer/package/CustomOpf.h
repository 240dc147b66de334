// The open book of one main window: its content tree (root, main content, one
// content per page file), the page type of each content, and batched change
// notices to its view documents, the first of which is its flip document.
#pragma once
#include "platform/CFString.h"
#include "viewer/core/ObList.h"
#include "viewer/pages/ContentProvider.h"

class CFlipdoc;
class CViewdoc;
class IContent;
class IPluginPageFactory;

class CCustomOpf : public IContentProviderListener {
 public:
  // What changed since the last broadcast; the view hears the highest one.
  enum : int {
    kChangedDirection = 1,
    kAddedContent = 2,
    kRemovedContent = 4,
    kNewContents = 8,
    kReleasingContents = 16,
  };

  CCustomOpf();
  ~CCustomOpf() override;
  CCustomOpf(const CCustomOpf&) = delete;
  CCustomOpf& operator=(const CCustomOpf&) = delete;

  // Reference count; Release deletes the book when it reaches 0.
  int Hold();
  int Release();

  void SetContentProvider(IContentProvider* provider);
  void setContentProvider(IContentProvider* provider) { SetContentProvider(provider); }
  IContentProvider* getContentProvider() const { return m_Provider; }

  bool AddViewdoc(CViewdoc* document);
  bool RemoveViewdoc(CViewdoc* document);

  // Changes to the content tree run between Guard and UnGuard; the outermost
  // UnGuard broadcasts the union of the changes once.
  int Guard();
  int UnGuard(unsigned char broadcastId);
  bool IsGuarded() const { return m_GuardCount > 0; }
  void ResetGuard();
  void BroadcastToViewdocs(unsigned char broadcastId);
  void MarkChanges(int bits) { m_PendingChanges |= bits; }
  int getPendingChanges() const { return m_PendingChanges; }

  IContent* getRootContent() const { return m_Root; }
  CFlipdoc* getFlipdoc() const { return m_Flipdoc; }
  PPx::CFString getDocBase() const { return m_DocBase; }
  IContent* getLastContent() const { return m_LastContent; }
  void setLastContent(IContent* content) { m_LastContent = content; }

  IContent* GetMainContent();
  IContent* getMainContent() { return GetMainContent(); }
  void setMainContent(IContent* content) { Guarded_SetMainContent(content); }
  void SetMainContent(IContent* content);
  virtual void Guarded_SetMainContent(IContent* content);

  virtual IContent* AddContent(IContent* parent, int index, IContent* content);
  virtual IContent* AddContent(IContent* parent, int index, PPx::CFString url, PPx::CFString mime,
                               PPx::CFString extra, PPx::CFString extra2);
  IContent* CreateContentByUrl(PPx::CFString url, PPx::CFString mime, PPx::CFString extra,
                               PPx::CFString extra2);
  // The page type for a location and MIME type: the first whose extension
  // list holds the location's extension, else the first whose MIME list holds
  // the MIME type (substrings; lists and extension lower-cased); the
  // provider's page types, else the global registry.
  IPluginPageFactory* GetPageFactory(PPx::CFString url, PPx::CFString mime,
                                     IContentProvider* provider);
  IContent* GetContentAt(int i);

  IContent* Guarded_AddContent(unsigned char broadcastId, IContent* parent, int index,
                               IContent* content);
  IContent* Guarded_AddContent(unsigned char broadcastId, IContent* parent, int index,
                               PPx::CFString url, PPx::CFString mime, PPx::CFString extra,
                               PPx::CFString extra2);
  int Guarded_DiscardContent(unsigned char broadcastId, IContent* content);
  int Guarded_RemoveContent(unsigned char broadcastId, IContent* parent, IContent* content);

  void CPL_NewContents(IContentProvider* provider) override;
  void CPL_ReleasingContents(IContentProvider* provider) override;

 private:
  // The sibling after content in its parent, or null.
  static IContent* NextSibling(IContent* content);

  int m_RefCount = 0;
  IContentProvider* m_Provider = nullptr;
  CFlipdoc* m_Flipdoc = nullptr;
  CObList m_Viewdocs{10};
  PPx::CFString m_DocBase;
  IContent* m_Root = nullptr;
  IContent* m_MainContent = nullptr;
  IContent* m_LastContent = nullptr;
  int m_GuardCount = 0;
  int m_PendingChanges = 0;
};
