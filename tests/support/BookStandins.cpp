/*
 * Gives the book document predictable answers in place of real page types and packages. The page
 * type creates contents and reports page counts, while the provider serves items from a public
 * vector and passes attribute requests on to callbacks. Tests set these public fields and read
 * back the sizes and counters recorded in others.
 */
#include "tests/support/BookStandins.h"

namespace lt::test {

std::string Utf8(const PPx::CFString& s) { return s.GetUtf8(); }

FakePageType::FakePageType(std::string name, std::string mime, std::string extensions, int pages,
                           int side, bool centerfold, std::string contentType)
    : m_Name(std::move(name)),
      m_Mime(std::move(mime)),
      m_Extensions(std::move(extensions)),
      m_Pages(pages),
      m_Side(side),
      m_Centerfold(centerfold),
      m_ContentType(std::move(contentType)) {}

IContent* FakePageType::CreateContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                                      PPx::CFString mime, PPx::CFString extra,
                                      IPluginPageFactory* self) {
  // Any type name but "ContentUrl" yields a generated page, which drops name and extra; the
  // default goes through the real factory.
  if (m_ContentType != "ContentUrl")
    return new FakeGeneratedContent(PPx::CFString(m_ContentType.c_str()), docBase, url, mime, self);
  return CPluginPageFactory::CreateContent(name, docBase, url, mime, extra, self);
}

int FakePageType::GetNumPages(IContent* content, int width, int height) {
  // Recorded on each call, whichever way the count is then chosen, so a test can see the size last
  // asked for.
  lastWidth = width;
  lastHeight = height;
  if (pagesFor) {
    // Only a content that has a URL can be looked up; any other gets the fixed count even when
    // pagesFor is set.
    if (auto* located = dynamic_cast<IContentUrl*>(content))
      return pagesFor(Utf8(located->getUrl()));
  }
  return m_Pages;
}

FakeGeneratedContent::FakeGeneratedContent(PPx::CFString type, PPx::CFString docBase,
                                           PPx::CFString url, PPx::CFString mime,
                                           IPluginPageFactory* pageType)
    : CContentUrl("", docBase, url, mime, "", pageType), m_Type(std::move(type)) {}

bool FakeProvider::GetItem(int i, PPx::CFString& id, PPx::CFString& href, PPx::CFString& mime,
                           IContentProxy*& proxy) {
  // An index out of range leaves the output arguments untouched.
  if (i < 0 || i >= Count()) return false;
  const Item& item = items[static_cast<size_t>(i)];
  id = PPx::CFString(item.id.c_str());
  // An item without an href is reported as "Empty", not as an empty string.
  href = PPx::CFString(item.href.empty() ? "Empty" : item.href.c_str());
  mime = PPx::CFString(item.mime.c_str());
  proxy = nullptr;
  return true;
}

void FakeProvider::GetContentAttribute(PPx::CFString key, IContentAttribute* attr) {
  // Without a callback the attributes stay as the caller passed them.
  if (onAttributes) onAttributes(Utf8(key), attr);
}

void FakeProvider::GetLocalProperty(PPx::CFString key, IContentAttribute* attr) {
  if (onLocalProperty) onLocalProperty(Utf8(key), attr);
}

}  // namespace lt::test
