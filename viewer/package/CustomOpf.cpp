/*
 * Keeps a book's tree of contents and tells its view documents when the tree changes. A root
 * content holds the main content, whose children are the pages built from a provider's item list
 * by page factories. Guarded methods raise a depth count, change the tree, mark the kind of change
 * and lower the count; the outermost UnGuard sends the collected marks in one broadcast. The
 * unguarded variants change the tree without marking or broadcasting. m_MainContent and
 * m_LastContent hold no reference of their own, so they are cleared or moved before their target
 * goes.
 */
#include "viewer/package/CustomOpf.h"

#include "viewer/core/FAString.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/PageBackgroundMgr.h"
#include "viewer/pages/PluginPageFactory.h"

namespace {

// Items of these types are matched by MIME type alone, since their file extension would pick an
// ordinary page factory.
bool IsGeneratedListMime(const PPx::CFString& mime) {
  return mime == "application/x-tmb" || mime == "application/x-idx" || mime == "application/x-toc";
}

bool IsGeneratedPageType(const PPx::CFString& type) {
  return type == "TocContent" || type == "OvContent" || type == "IndexContent";
}

// Whether a page type's list holds part as a substring, case-sensitive.
bool ListHolds(const PPx::CFString& list, const PPx::CFString& part) {
  return !part.IsEmpty() && CFAString(list).Find(part, 0, true) >= 0;
}

}  // namespace

CCustomOpf::CCustomOpf() {
  m_Flipdoc = new CFlipdoc(this);
  AddViewdoc(m_Flipdoc);
  // A new content carries its creator's reference: the book keeps the root's
  // and hands the main content's to the root.
  m_Root = new CContent("", nullptr);
  m_MainContent = new CContent("MainContent", nullptr);
  m_Root->AddContent(m_MainContent, true);
  m_MainContent->_Release();
}

// The provider goes first: releasing it flushes pages through the root and broadcasts to the view
// documents, so the root and m_Flipdoc must still exist.
CCustomOpf::~CCustomOpf() {
  m_LastContent = nullptr;
  SetContentProvider(nullptr);
  m_Root->FlushPages();
  m_Root->_Release();
  m_Root = nullptr;
  m_MainContent = nullptr;
  delete m_Flipdoc;
  m_Flipdoc = nullptr;
}

int CCustomOpf::Hold() { return ++m_RefCount; }

// The count is copied to a local because the object may be gone by the time it is returned.
int CCustomOpf::Release() {
  const int count = --m_RefCount;
  if (count == 0) delete this;
  return count;
}

void CCustomOpf::SetContentProvider(IContentProvider* provider) {
  if (provider == m_Provider) return;
  if (IContentProvider* old = m_Provider) {
    // A provider already in its destructor is not asked to drop its listener, but its pages are
    // still released.
    if (!old->BeingDestroyed()) old->RemoveListener(this);
    CPL_ReleasingContents(old);
  }
  if (provider) {
    provider->AddListener(this);
    // A provider with a ready-made content source supplies the main content directly; otherwise it
    // is asked to announce its item list.
    if (IContent* source = provider->getContentSource())
      setMainContent(source);
    else
      provider->ContentsAreReady();
  }
  m_Provider = provider;
}

bool CCustomOpf::AddViewdoc(CViewdoc* document) {
  // Refusing duplicates means a document gets each broadcast once and a single RemoveViewdoc fully
  // detaches it.
  if (!document || m_Viewdocs.Find(document, 0)) return false;
  m_Viewdocs.AddTail(document);
  return true;
}

bool CCustomOpf::RemoveViewdoc(CViewdoc* document) {
  auto pos = m_Viewdocs.Find(document, 0);
  if (!pos) return false;
  m_Viewdocs.RemoveAt(pos);
  return true;
}

// Opens a batch; batches nest. After two Guard calls the first UnGuard returns 1 silently, and the
// second broadcasts and returns 0.
int CCustomOpf::Guard() { return ++m_GuardCount; }

int CCustomOpf::UnGuard(unsigned char broadcastId) {
  // An UnGuard without its Guard changes nothing: the depth never goes below
  // 0, so later batches still broadcast once.
  if (m_GuardCount <= 0) return 0;
  if (--m_GuardCount > 0) return m_GuardCount;
  BroadcastToViewdocs(broadcastId);
  return 0;
}

// Drops any open depth at once and broadcasts with id 0, but stays silent when no batch was open.
void CCustomOpf::ResetGuard() {
  const int was = m_GuardCount;
  m_GuardCount = 0;
  if (was != 0) BroadcastToViewdocs(0);
}

void CCustomOpf::BroadcastToViewdocs(unsigned char broadcastId) {
  const int changes = m_PendingChanges;
  auto pos = m_Viewdocs.GetHeadPosition();
  while (pos) {
    // GetNext moves pos on before the call, so a document may remove itself while being notified.
    auto* document = static_cast<CViewdoc*>(m_Viewdocs.GetNext(pos));
    document->BroadcastToViews(this, broadcastId, changes);
  }
  m_PendingChanges = 0;
}

// Makes a new main content if the old one was discarded or removed, so callers never get null.
IContent* CCustomOpf::GetMainContent() {
  if (!m_MainContent) {
    m_MainContent = new CContent("", nullptr);
    m_Root->AddContent(m_MainContent, true);
    m_MainContent->_Release();
  }
  return m_MainContent;
}

void CCustomOpf::Guarded_SetMainContent(IContent* content) {
  if (content == m_MainContent) return;
  Guard();
  SetMainContent(content);
  MarkChanges(kNewContents);
  UnGuard(0);
}

void CCustomOpf::SetMainContent(IContent* content) {
  if (IContent* old = m_MainContent) {
    // The pointers are cleared before Discard, so nothing reached from there can find the outgoing
    // content through this object.
    m_MainContent = nullptr;
    if (old == m_LastContent) m_LastContent = nullptr;
    old->Discard(true);
  }
  m_MainContent = content;
  if (content) m_Root->AddContent(content, true);
}

IContent* CCustomOpf::AddContent(IContent* parent, int index, IContent* content) {
  m_LastContent = content;
  if (!content) return nullptr;
  if (!parent) parent = m_Root;
  // With three children, index 1 inserts, -1 inserts at the front, and 3 or more appends. In an
  // empty parent -1 still passes the test and inserts at 0.
  if (index <= parent->getContentCount() - 1)
    parent->InsertContent(index < 0 ? 0 : index, content, true);
  else
    parent->AddContent(content, true);
  return content;
}

// Returns a borrowed pointer, or null when no page factory fits, in which case the tree is
// unchanged and m_LastContent becomes null.
IContent* CCustomOpf::AddContent(IContent* parent, int index, PPx::CFString url, PPx::CFString mime,
                                 PPx::CFString extra, PPx::CFString extra2) {
  IContent* content = CreateContentByUrl(url, mime, extra, extra2);
  m_LastContent = content;
  if (content) {
    AddContent(parent, index, content);
    content->_Release();  // the parent holds it now
  }
  return content;
}

IContent* CCustomOpf::CreateContentByUrl(PPx::CFString url, PPx::CFString mime, PPx::CFString extra,
                                         PPx::CFString /*extra2*/) {
  IPluginPageFactory* pageType = GetPageFactory(url, mime, m_Provider);
  if (!pageType) return nullptr;
  return pageType->CreateContent("", m_DocBase, url, mime, extra, pageType);
}

// The provider's own factories replace the general list unless there are none. The extension is
// tried over the whole list before the MIME type, and the first match in list order wins, so the
// order of registration matters.
IPluginPageFactory* CCustomOpf::GetPageFactory(PPx::CFString url, PPx::CFString mime,
                                               IContentProvider* provider) {
  CObList* candidates = provider ? provider->PageFactories() : nullptr;
  if (!candidates || candidates->GetCount() == 0) candidates = &CPluginPageFactory::PageFactories;

  // No case is changed: ".JPG" matches only a list that holds ".JPG".
  const PPx::CFString extension = GetExtension(url);
  if (!IsGeneratedListMime(mime) && !extension.IsEmpty()) {
    auto pos = candidates->GetHeadPosition();
    while (pos) {
      auto* pageType = static_cast<IPluginPageFactory*>(candidates->GetNext(pos));
      if (pageType && ListHolds(pageType->GetSupportedExtensions(), extension)) return pageType;
    }
  }
  if (!mime.IsEmpty()) {
    auto pos = candidates->GetHeadPosition();
    while (pos) {
      auto* pageType = static_cast<IPluginPageFactory*>(candidates->GetNext(pos));
      // Also a substring test: "image/jp" would match a list holding "image/jpeg".
      if (pageType && ListHolds(pageType->GetSupportedMime(), mime)) return pageType;
    }
  }
  return nullptr;
}

// Counts the root's direct children, not the pages inside the main content.
IContent* CCustomOpf::GetContentAt(int i) {
  if (i < 0 || i >= m_Root->getContentCount()) return nullptr;
  return m_Root->getContent(i);
}

// The content must not be null. ContentIndex also reports the parent, and a content without one
// has no sibling.
IContent* CCustomOpf::NextSibling(IContent* content) {
  IContent* parent = nullptr;
  const int index = content->ContentIndex(parent);
  if (!parent) return nullptr;
  return parent->getContent(index + 1);
}

IContent* CCustomOpf::Guarded_AddContent(unsigned char broadcastId, IContent* parent, int index,
                                         IContent* content) {
  Guard();
  IContent* result = AddContent(parent, index, content);
  m_LastContent = content;
  // Marked before UnGuard, so the broadcast sent there already carries this change.
  MarkChanges(kAddedContent);
  UnGuard(broadcastId);
  return result;
}

IContent* CCustomOpf::Guarded_AddContent(unsigned char broadcastId, IContent* parent, int index,
                                         PPx::CFString url, PPx::CFString mime, PPx::CFString extra,
                                         PPx::CFString extra2) {
  Guard();
  // If no content can be made the result is null, but the change is still marked and broadcast.
  IContent* result = AddContent(parent, index, url, mime, extra, extra2);
  m_LastContent = result;
  MarkChanges(kAddedContent);
  UnGuard(broadcastId);
  return result;
}

int CCustomOpf::Guarded_DiscardContent(unsigned char broadcastId, IContent* content) {
  if (!content) return -1;
  Guard();
  // The sibling must be read first, while the content still has its place in its parent.
  m_LastContent = NextSibling(content);
  if (content == m_MainContent) m_MainContent = nullptr;
  const int result = content->Discard(true);
  MarkChanges(kRemovedContent);
  UnGuard(broadcastId);
  return result;
}

int CCustomOpf::Guarded_RemoveContent(unsigned char broadcastId, IContent* parent,
                                      IContent* content) {
  if (!parent || !content) return -1;
  Guard();
  m_LastContent = NextSibling(content);
  // Removing the main content from some other parent leaves it as the main content, since the root
  // still holds it.
  if (content == m_MainContent && parent == m_Root) m_MainContent = nullptr;
  const int result = parent->RemoveContent(content, true);
  MarkChanges(kRemovedContent);
  UnGuard(broadcastId);
  return result;
}

// Rebuilds the page list under the existing main content as one guarded batch, so views hear of it
// once, after the last page is in.
void CCustomOpf::CPL_NewContents(IContentProvider* provider) {
  if (!provider) return;
  provider->InitFactory();
  // Set before the loop because every content is created relative to this base path.
  m_DocBase = provider->getBasePath();

  Guard();
  IContent* main = GetMainContent();
  main->DiscardContents(true);
  // The last content may have been among those just discarded, so it is forgotten by comparing
  // pointers, without touching the object.
  if (m_LastContent && m_LastContent != main && m_LastContent != m_Root) m_LastContent = nullptr;

  if (CPageBackgroundMgr* backgrounds = m_Flipdoc->getPageBgdMgr())
    backgrounds->setDefaultBkgnd(m_Flipdoc);

  const PPx::CFString resources = StringFunc::GetCurrentBundleResourcePath();
  const int count = provider->Count();
  for (int i = 0; i < count; ++i) {
    PPx::CFString id, href, mime;
    IContentProxy* proxy = nullptr;
    if (!provider->GetItem(i, id, href, mime, proxy) || href.IsEmpty()) continue;

    IContent* content = CreateContentByUrl(href, mime, "", "");
    // An item no factory accepts is tried again as a JPEG image; if that fails too, it is left out
    // of the book.
    if (!content) content = CreateContentByUrl(href, "image/jpg", "", "");
    if (!content) continue;

    IContentAttribute* attributes = content->Attribute();
    if (IsGeneratedPageType(content->getType())) {
      // Generated list pages listen to the main content, whose pages they list, and are kept out
      // of the index themselves.
      if (auto* listener = dynamic_cast<IContentListener*>(content)) main->AddListener(listener);
      attributes->setIndex(false);
    } else if (i != 0 && i != count - 1 && href == "Empty") {
      attributes->setIndex(false);
    }

    // Provider settings come after the defaults above but before the cover rules below, so the
    // first and last items get their fixed side and flags whatever the provider says.
    provider->GetContentAttribute(id, attributes);
    provider->GetLocalProperty(href, attributes);

    // Position is the provider's index: of ten items, 0 is the front and 9 the back. A single item
    // passes both blocks and ends up preferring the left side.
    if (i == 0) {
      attributes->setPreferredSide(eRightSide);
      attributes->setCenterfold(false);
      attributes->setIndex(false);
      if (href == "FrontCover")
        attributes->setBackground(StringFunc::GetDefaultFrontCover(resources), false);
    }
    if (i == count - 1) {
      attributes->setPreferredSide(eLeftSide);
      attributes->setCenterfold(false);
      attributes->setIndex(false);
      if (href == "BackCover")
        attributes->setBackground(StringFunc::GetDefaultBackCover(resources), false);
    }
    main->AddContent(content, false);
    content->_Release();  // the main content holds it now
  }

  // The pages were added without a notice each, so one refresh follows when the list is complete.
  main->BroadcastRefreshContents();
  MarkChanges(kNewContents);
  UnGuard(0);
}

void CCustomOpf::CPL_ReleasingContents(IContentProvider* /*provider*/) {
  Guard();
  // Pages are flushed and views told before the book attributes return to their defaults; the
  // contents themselves stay in the tree.
  m_Root->FlushPages();
  MarkChanges(kReleasingContents);
  UnGuard(0);
  m_Flipdoc->getBookAttribute()->ResetToDefaultBookAttributes();
}
