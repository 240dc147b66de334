// COvContent: the content of a thumbnail-overview item. It lists the book's
// indexed pages (the entries, kept by CIdxContent) as a grid of thumbnails
// with their names and counts the book pages the grid needs at a page size;
// its URL names the book's thumbnail pack, if it has one.
#pragma once
#include <cstdint>

#include "viewer/pages/IdxContent.h"
#include "viewer/pagetypes/overview/OvLayout.h"

class COvContent : public CIdxContent {
 public:
  COvContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url, PPx::CFString mime,
             PPx::CFString extra, IPluginPageFactory* factory);

  PPx::CFString getType() override { return "OvContent"; }
  // Selects the "Large" thumbnails, the only size the overview uses.
  void Initialize() override;
  // Lays the grid out again when the size changed (the pages made so far
  // are flushed); the number of overview pages.
  int GetNumPages(int width, int height) override;

  // "Large" 72 x 70, "Medium" 56 x 55, "Small" 38 x 36; any other name
  // changes nothing. The grid is not laid out again.
  void SetTNSize(PPx::CFString name);
  void SetThumbnailSize(int width, int height);
  // Lays the grid out for the stored page size.
  void SetThumbnailPerPg();

  const lt::ov::Grid& Grid() const { return m_Grid; }
  int getTitleHeight() const { return m_TitleHeight; }
  int getThumbnailWidth() const { return m_ThumbWidth; }
  int getThumbnailHeight() const { return m_ThumbHeight; }
  bool IsSinglePage() const { return m_SinglePage; }

 protected:
  ~COvContent() override = default;

 private:
  std::int32_t m_PageWidth = 0, m_PageHeight = 0;
  std::int32_t m_TitleHeight;  // 11-point text height + 2, measured once
  std::int32_t m_ThumbWidth = 0, m_ThumbHeight = 0;
  bool m_SinglePage = false;
  lt::ov::Grid m_Grid;
};
