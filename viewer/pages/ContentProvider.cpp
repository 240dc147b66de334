/*
 * Turns a package document into the list of spine items and a stock of bookmarks that are handed
 * out by content key. OpenOpfFile parses the document itself, while OpenTables takes over tables
 * already read; both end in UseTables, which refills the book settings, bookmarks and items. The
 * bookmarks sit in an owned list beside a map from key to list positions, and the two must change
 * together.
 */
#include "viewer/pages/ContentProvider.h"

#include "viewer/core/FileInfo.h"
#include "viewer/core/MD5.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/package/LocalPropertyIO.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/package/XML.h"
#include "viewer/package/XMLController.h"
#include "viewer/pages/ContentProviderHelper.h"

CContentProvider::CContentProvider(CBookAttributes* bookAttributes)
    : m_BookAttributes(bookAttributes), m_Helper(new CContentProviderHelper(this)) {}

CContentProvider::~CContentProvider() {
  delete m_Controller;
  // The list holds bare pointers, so its bookmarks are deleted before the list itself.
  DeleteBookmarks();
  delete m_Bookmarks;
  delete m_Helper;
}

CObList* CContentProvider::PageFactories() { return m_Helper->PageFactories(); }

void CContentProvider::InitFactory() { m_Helper->InitFactory(); }

void CContentProvider::DeleteBookmarks() {
  // The map's positions refer to list entries and would be stale once the list is emptied.
  m_BookmarksByKey.clear();
  if (!m_Bookmarks) return;
  while (m_Bookmarks->GetCount() > 0) delete static_cast<CPageBookmark*>(m_Bookmarks->RemoveHead());
}

void CContentProvider::Clear() {
  delete m_Controller;
  m_Controller = nullptr;
  m_Items.clear();
  DeleteBookmarks();
  m_BasePath = PPx::CFString();
  m_HasOverview = m_HasToc = m_HasIndex = false;
}

bool CContentProvider::GetItem(int index, PPx::CFString& id, PPx::CFString& url,
                               PPx::CFString& mime, IContentProxy*& /*proxy*/) {
  mime = PPx::CFString();
  if (index >= 0 && static_cast<std::size_t>(index) < m_Items.size()) {
    const ContentData& item = m_Items[static_cast<std::size_t>(index)];
    id = item.m_Id;
    url = item.m_Url.IsEmpty() ? PPx::CFString("Empty") : item.m_Url;
    mime = item.m_Mime;
  }
  return true;
}

void CContentProvider::GetContentAttribute(PPx::CFString id, IContentAttribute* attribute) {
  auto* record = dynamic_cast<CContentAttributes*>(attribute);
  // Only a CContentAttributes record can be filled; another kind of attribute object is left as it
  // is.
  if (!m_Controller || !record) return;
  PPx::CFString href, mime;
  m_Controller->GetContent(id, *record, href, mime, m_BookAttributes);
}

void CContentProvider::GetLocalProperty(PPx::CFString key, IContentAttribute* attribute) {
  if (!m_Bookmarks || !attribute) return;
  auto found = m_BookmarksByKey.find(key.GetUnits());
  if (found == m_BookmarksByKey.end()) return;
  KeyedBookmarks& marks = found->second;
  // With two bookmarks under one key, the first call takes places[0] and sets next to 1; the
  // second takes places[1], and as next then equals the size 2, the map entry goes. The position
  // is copied out first because that erase destroys marks.
  const POSITION at = marks.places[marks.next++];
  if (marks.next == marks.places.size()) m_BookmarksByKey.erase(found);
  auto* bookmark = static_cast<CPageBookmark*>(m_Bookmarks->GetAt(at));
  // The record gets its own copy, since the original is deleted below.
  attribute->setBookmark(new CPageBookmark(bookmark));
  m_Bookmarks->RemoveAt(at);
  delete bookmark;
}

PPx::CFString CContentProvider::BookmarkFileName(PPx::CFString opfPath, PPx::CFString bookUrl) {
  PPx::CFString name = StringFunc::GetBookmarkDir();
  name.AppendString("_bm");
  name.AppendString(CMD5().getMD5Value(bookUrl.IsEmpty() ? opfPath : bookUrl));
  name.AppendString(".plist");
  return name;
}

bool CContentProvider::OpenOpfFile(PPx::CFString opfPath, PPx::CFString bookUrl, WindowRef window,
                                   PPx::CFData* data) {
  delete m_Controller;
  m_Controller = new XMLController();
  m_BasePath = GetUrlPath(opfPath);

  CXML xml;
  const bool parsed =
      data ? xml.OpenData(*data, opfPath, bookUrl) : xml.Open(opfPath, bookUrl, window);
  // UseTables runs only after both steps succeed, which is what keeps the former items and
  // bookmarks when one fails.
  if (!parsed) return false;
  if (!m_Controller->GetAllDic(xml)) return false;
  UseTables(opfPath, bookUrl);
  return true;
}

void CContentProvider::OpenTables(PPx::CFString opfPath, PPx::CFString bookUrl,
                                  std::unique_ptr<XMLController> tables) {
  delete m_Controller;
  // Ownership passes to m_Controller, which the next read, Clear or the destructor deletes.
  m_Controller = tables.release();
  m_BasePath = GetUrlPath(opfPath);
  UseTables(opfPath, bookUrl);
}

// The caller must have set m_Controller and m_BasePath already, as both are used at once.
void CContentProvider::UseTables(const PPx::CFString& opfPath, const PPx::CFString& bookUrl) {
  if (m_BookAttributes) m_Controller->GetBookAttributes(*m_BookAttributes, m_BasePath);

  // Bookmarks left from the previous book go before the file is read, so the two sets cannot mix.
  if (m_Bookmarks)
    DeleteBookmarks();
  else
    m_Bookmarks = new CObList(10);
  PPx::CFString bookmarkFile = BookmarkFileName(opfPath, bookUrl);
  // A missing file reads as no bookmarks; one whose last write failed reads
  // as what it should hold.
  m_BookmarkFileDamaged = !LocalPropertyIO().readBookmarkFromFile(
      m_BookAttributes ? m_BookAttributes->m_pBookmarkStyle : nullptr, m_Bookmarks, bookmarkFile);
  for (POSITION pos = m_Bookmarks->GetHeadPosition(); pos;) {
    // GetNext moves pos on, so this bookmark's own position is saved first. Walking from the head
    // gives each key its places in file order.
    const POSITION at = pos;
    auto* bookmark = static_cast<CPageBookmark*>(m_Bookmarks->GetNext(pos));
    m_BookmarksByKey[bookmark->getId().GetUnits()].places.push_back(at);
  }

  // The flags describe this package only.
  m_Items.clear();
  m_Items.reserve(static_cast<std::size_t>(m_Controller->GetSpineMap().GetCount()));
  m_HasOverview = m_HasToc = m_HasIndex = false;
  // The loop ends at the first index GetContent refuses; the spine count above only reserves
  // space.
  for (int index = 0;; ++index) {
    PPx::CFString id, url, mime;
    if (!m_Controller->GetContent(index, id, url, mime)) break;
    if (mime == "application/x-tmb")
      m_HasOverview = true;
    else if (mime == "application/x-toc")
      m_HasToc = true;
    else if (mime == "application/x-idx")
      m_HasIndex = true;
    m_Items.emplace_back(id, url, mime);
  }
}
