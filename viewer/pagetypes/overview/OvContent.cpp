/*
 * Counts the overview pages needed at a page size, laying the grid out again only when that size
 * changes. The thumbnail size and the title height, both fixed during construction, go into
 * MakeGrid; the count then comes from that grid and the current number of entries.
 */
#include "viewer/pagetypes/overview/OvContent.h"

#include "platform/Port.h"
#include "viewer/core/Font.h"

namespace {

int TitleTextHeight() {
  lt::gfx::PortSaver saved;
  CFont font;
  font.setSize(11);
  CFont::SetFont(&font);
  const int height = CFont::TextHeight();
  CFont::ResetFont();
  return height;
}

}  // namespace

COvContent::COvContent(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                       PPx::CFString mime, PPx::CFString extra, IPluginPageFactory* factory)
    : CIdxContent(std::move(name), std::move(docBase), std::move(url), std::move(mime),
                  std::move(extra), factory),
      m_TitleHeight(TitleTextHeight() + 2) {
  // A virtual call in a constructor runs this class's own version, so the thumbnail size is set
  // before any grid is made.
  Initialize();
}

void COvContent::Initialize() { SetTNSize("Large"); }

int COvContent::GetNumPages(int width, int height) {
  // The stored size starts at 0 x 0, so the first real size always lays out the grid.
  if (width != m_PageWidth || height != m_PageHeight) {
    FlushPages();
    m_PageWidth = width;
    m_PageHeight = height;
    SetThumbnailPerPg();
  }
  m_SinglePage = m_Grid.perPage < 2;
  return lt::ov::PageCount(m_Grid, getContentList()->GetCount());
}

void COvContent::SetTNSize(PPx::CFString name) {
  if (name == "Large")
    SetThumbnailSize(72, 70);
  else if (name == "Medium")
    SetThumbnailSize(56, 55);
  else if (name == "Small")
    SetThumbnailSize(38, 36);
}

void COvContent::SetThumbnailSize(int width, int height) {
  m_ThumbWidth = width;
  m_ThumbHeight = height;
}

void COvContent::SetThumbnailPerPg() {
  m_Grid = lt::ov::MakeGrid(m_PageWidth, m_PageHeight, m_ThumbWidth, m_ThumbHeight, m_TitleHeight);
}
