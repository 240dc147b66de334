/*
 * Shows one page of the index from the layout its content holds. The constructor turns the records
 * of that page into CToc items, so GetNumPages must have laid the content out before. Screen
 * drawing goes from DrawOnto through FullDraw and DrawOne to each item at its own size; printing
 * goes through PrintOnto and PrintToCanvas, which fit the same frames to the target size.
 */
#include "viewer/pagetypes/idx/wIndex.h"

#include <algorithm>

#include "viewer/core/Font.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/idx/IndexContent.h"
#include "viewer/pagetypes/idx/PageItem.h"
#include "viewer/pagetypes/idx/Toc.h"
#include "viewer/pagetypes/idx/wToc.h"

CwIndex::CwIndex(CObject* page, int relPage) : CIdxWidget(page, 0), m_RelativePage(relPage) {
  auto* p = dynamic_cast<CPage*>(page);
  IContent* c = p ? p->getContent() : nullptr;
  auto* content = c ? dynamic_cast<CIndexContent*>(c->AsObject()) : nullptr;
  // Any other content, or none, leaves the widget without items.
  if (!content) return;
  const int columnWidth = content->getColumnWidth();
  const int height = content->getRowHeight() + 12;
  CObList* positions = content->getPositionList();
  for (POSITION pos = positions->GetHeadPosition(); pos;) {
    auto* record = static_cast<CPageItem*>(positions->GetNext(pos));
    if (record->m_Page != relPage) continue;
    // A heading gets its own copy of the text, as the records go away at the next layout.
    CToc* item = record->m_Content ? new CToc(record->m_Content, 0) : new CToc(record->m_Text, 0);
    item->Initialize(
        nullptr,
        CGRectMake(record->m_Column == 1 ? columnWidth : 0, record->m_Top, columnWidth, height),
        false, true, 0);
    getItems()->AddTail(item);
  }
}

void CwIndex::DrawOnto(CCanvas* canvas, Point origin) {
  if (!canvas) return;
  CGRect frame{};
  GetFrame(frame);
  if (m_RelativePage == 0)
    DrawPageTitle(canvas, GetStringFromResource(2344, 22, false), 14, int(frame.size.width), origin,
                  0, 42);
  FullDraw(canvas, origin);
}

void CwIndex::FullDraw(CCanvas* canvas, Point origin) {
  for (POSITION pos = getItems()->GetHeadPosition(); pos;)
    DrawOne(static_cast<CToc*>(getItems()->GetNext(pos)), canvas, origin);
}

void CwIndex::DrawOne(CToc* line, CCanvas* canvas, Point origin) {
  CGRect f{};
  line->GetFrame(f);
  line->DrawToCanvas(origin.h + int(f.origin.x), origin.v + int(f.origin.y), canvas);
}

void CwIndex::PrintOnto(CCanvas* canvas, Point origin, int width, int height) {
  CGRect frame{};
  GetFrame(frame);
  if (!canvas || frame.size.width <= 0 || frame.size.height <= 0) return;
  // The smaller ratio keeps the page's proportions: a 600 x 800 frame printed to 300 x 600 gives
  // 0.5 and title size 8.
  const double scale = std::min(width / frame.size.width, height / frame.size.height);
  const short titleSize = short(std::clamp(16.0 * scale, 0.0, 14.0));
  if (m_RelativePage == 0) {
    short titleHeight = 0;
    {
      // The title is measured in its own font; the block ends this font and canvas scope before
      // DrawPageTitle sets up its own.
      CFont font;
      font.setSize(titleSize);
      font.setBold(true);
      CanvasPortScope scope(canvas);
      CFont::SetFont(&font);
      titleHeight = CFont::TextHeight();
      CFont::ResetFont();
    }
    DrawPageTitle(canvas, GetStringFromResource(2344, 22, false), titleSize, width, origin, 12,
                  titleHeight + 12);
  }
  PrintToCanvas(canvas, origin, width, height);
}

void CwIndex::PrintToCanvas(CCanvas* canvas, Point origin, int width, int height) {
  CGRect frame{};
  GetFrame(frame);
  if (frame.size.width <= 0 || frame.size.height <= 0) return;
  // The lines get 0.9 of the fitting scale and a shift of 20 * s to the right: with a fit of 0.5,
  // s is 0.45 and a right column starting at 300 lands at 135 + 9 = 144.
  const double s = 0.9 * std::min(width / frame.size.width, height / frame.size.height);
  for (POSITION pos = getItems()->GetHeadPosition(); pos;) {
    auto* line = static_cast<CToc*>(getItems()->GetNext(pos));
    CGRect f{};
    line->GetFrame(f);
    line->PrintToCanvas(int(origin.h + f.origin.x * s + 20 * s), int(f.origin.y * s + origin.v),
                        canvas, s);
  }
}
