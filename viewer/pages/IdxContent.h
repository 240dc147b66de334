// Base of the generated table-of-contents, overview and index contents: it
// listens to the content whose children it lists and keeps its entries in
// step with them, so that its pages can be laid out from the entries.
#pragma once
#include "viewer/pages/MultiPageContent.h"

class CIdxContent : public CMultiPageContent, public IContentListener {
 public:
  CIdxContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url, PPx::CFString mime,
              PPx::CFString extra, IPluginPageFactory* factory);

  PPx::CFString getType() override { return "IdxContent"; }
  // Its entries are laid out on as many pages as the page size needs.
  bool PageCountFollowsSize() override { return true; }

  void CL_AddContent(IContent* source, IContent* child, int index) override;
  void CL_RemoveContent(IContent* source, IContent* child) override;
  void CL_DiscardContents(IContent* source) override;
  // The entries become the source's children whose index flag is set.
  void CL_RefreshContents(IContent* source) override;
  void CL_Listening(IContent* source) override;
  void CL_UnListening(IContent* source) override;

  // Flushes this content's pages and empties the entries.
  void ClearAll();
  // The listed contents in order, not counted.
  CObList* getContentList() { return &m_Entries; }

 protected:
  // Stops listening to every content it still listens to.
  ~CIdxContent() override;

 private:
  CObList m_Entries{10};  // IContent*
  CObList m_Sources{10};  // IContent* this content listens to
};
