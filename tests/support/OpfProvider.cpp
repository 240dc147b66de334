/*
 * Serves a package document's contents to the viewer from a list filled at open time. OpenOpfFile
 * parses the XML, builds the controller's tables, fills the caller's book settings and then copies
 * the items; GetItem answers from that copy, while page settings are looked up in the controller
 * on request. The book pointer is borrowed, and must be valid whenever a document is opened.
 */
#include "tests/support/OpfProvider.h"

#include "viewer/core/Paths.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/package/XML.h"
#include "viewer/package/XMLController.h"

namespace lt::test {

OpfProvider::OpfProvider(CBookAttributes* book) : m_Book(book) {}

OpfProvider::~OpfProvider() = default;

bool OpfProvider::OpenOpfFile(const PPx::CFString& path) {
  m_Controller = std::make_unique<XMLController>();
  m_BasePath = GetUrlPath(path);
  CXML xml;
  if (!xml.Open(path, "", nullptr)) return false;
  if (!m_Controller->GetAllDic(xml)) return false;
  m_Controller->GetBookAttributes(*m_Book, m_BasePath);

  m_Items.clear();
  m_HasGeneratedPages = false;
  // The controller reports no count, so the loop runs until an index has no content.
  for (int i = 0;; ++i) {
    Item item;
    if (!m_Controller->GetContent(i, item.key, item.href, item.mime)) break;
    if (item.mime == "application/x-tmb" || item.mime == "application/x-toc" ||
        item.mime == "application/x-idx")
      m_HasGeneratedPages = true;
    m_Items.push_back(item);
  }
  return true;
}

bool OpfProvider::GetItem(int i, PPx::CFString& id, PPx::CFString& href, PPx::CFString& mime,
                          IContentProxy*& proxy) {
  if (i < 0 || i >= Count()) return false;
  const Item& item = m_Items[static_cast<size_t>(i)];
  id = item.key;
  // An item without an href is reported under the placeholder name "Empty".
  href = item.href.IsEmpty() ? PPx::CFString("Empty") : item.href;
  mime = item.mime;
  proxy = nullptr;
  return true;
}

void OpfProvider::GetContentAttribute(PPx::CFString key, IContentAttribute* attr) {
  // Attribute objects of another class, or a request before any document was opened, are left
  // unchanged.
  auto* attributes = dynamic_cast<CContentAttributes*>(attr);
  if (!m_Controller || !attributes) return;
  PPx::CFString href, mime;
  m_Controller->GetContent(key, *attributes, href, mime, m_Book);
}

}  // namespace lt::test
