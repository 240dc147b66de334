// A content provider that opens an OPF package document the way the viewer's
// provider does: parse, table, book settings, content list in spine order, and
// page settings per item. Bookmark files are not read.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "viewer/pages/ContentProvider.h"

class CBookAttributes;
class XMLController;

namespace lt::test {

class OpfProvider : public IContentProvider {
 public:
  explicit OpfProvider(CBookAttributes* book);
  ~OpfProvider() override;

  // Reads the package document at path; false when it cannot be parsed or
  // does not have the package structure.
  bool OpenOpfFile(const PPx::CFString& path);

  bool AddListener(IContentProviderListener*) override { return true; }
  void RemoveListener(IContentProviderListener*) override {}
  bool BeingDestroyed() override { return false; }
  void ContentsAreReady() override {}
  IContent* getContentSource() override { return nullptr; }
  CObList* PageFactories() override { return &m_Factories; }
  void InitFactory() override { m_Factories.RemoveAll(); }
  PPx::CFString getBasePath() override { return m_BasePath; }
  int Count() override { return static_cast<int>(m_Items.size()); }
  bool GetItem(int i, PPx::CFString& id, PPx::CFString& href, PPx::CFString& mime,
               IContentProxy*& proxy) override;
  void GetContentAttribute(PPx::CFString key, IContentAttribute* attr) override;
  void GetLocalProperty(PPx::CFString, IContentAttribute*) override {}

  bool HasGeneratedPages() const { return m_HasGeneratedPages; }

 private:
  struct Item {
    PPx::CFString key, href, mime;
  };
  CBookAttributes* m_Book;
  std::unique_ptr<XMLController> m_Controller;
  PPx::CFString m_BasePath;
  std::vector<Item> m_Items;
  CObList m_Factories{10};
  bool m_HasGeneratedPages = false;
};

}  // namespace lt::test
