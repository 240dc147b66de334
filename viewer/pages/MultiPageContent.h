// A content that hands out one page object per page of its own (a PDF, a
// long generated list); both halves of a centerfold spread share one page.
#pragma once
#include "viewer/pages/ContentUrl.h"

class CMultiPageContent : public CContentUrl {
 public:
  CMultiPageContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                    PPx::CFString mime, PPx::CFString extra, IPluginPageFactory* factory);

  PPx::CFString getType() override { return "MultiPageContent"; }
  // The page object for relative page relPage (relPage / 2 for a
  // centerfold), made on first request; its number becomes pageNo.
  CPage* GetPage(CObject* flipdoc, int pageNo, int relPage) override;
  void FlushPages() override;

  CObList* getPages() { return &m_Pages; }

 protected:
  ~CMultiPageContent() override;

 private:
  CObList m_Pages{10};  // CPage*, each held through the content
};
