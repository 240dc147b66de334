/*
 * Shows one page of the table of contents and supplies the title drawing that the index uses too.
 * The constructor picks the entries of its page by the content's geometry, which GetNumPages must
 * have filled, and makes a CToc for each. DrawOnto draws title and lines at the widget's size,
 * PrintOnto fits them to the size given; both put the title on page 0 only.
 */
#include "viewer/pagetypes/idx/wToc.h"

#include <algorithm>

#include "viewer/core/Font.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/idx/Toc.h"
#include "viewer/pagetypes/idx/TocContent.h"

void DrawPageTitle(CCanvas* canvas, const PPx::CFString& title, short size, int width, Point origin,
                   int top, int height) {
  CanvasPortScope scope(canvas);
  CFont font;
  font.setSize(size);
  font.setBold(true);
  CFont::SetFont(&font);
  int left = 0, right = 0;
  // TitleSpan needs the text's width in the title font, so SetFont comes first.
  lt::idx::TitleSpan(width, CFont::TextWidth(title), left, right);
  CFont::DrawText(title, CGRectMake(origin.h + left, origin.v + top, right - left, height), true);
  CFont::ResetFont();
}

CwToc::CwToc(CObject* page, int relPage)
    : CIdxWidget(page, 0), m_RelativePage(relPage), m_Content(nullptr) {
  // The lines are built right here, so there is nothing left to load.
  setLoadStatus(eLoadLoaded);
  auto* p = dynamic_cast<CPage*>(page);
  IContent* content = p ? p->getContent() : nullptr;
  m_Content = content ? dynamic_cast<CTocContent*>(content->AsObject()) : nullptr;
  if (!m_Content) return;
  const lt::idx::TocGeometry& g = m_Content->Geometry();
  CObList* entries = m_Content->getContentList();
  int first = 0, last = -1;
  lt::idx::TocPageRange(g, entries->GetCount(), relPage, first, last);
  // An empty range has first above last, as the starting values 0 and -1 do.
  if (first > last) return;
  int i = 0;
  // last is inclusive and first + i is the index in the whole list: first 20 and last 44 make 25
  // lines.
  for (POSITION pos = entries->FindIndex(first); pos && first + i <= last; ++i) {
    auto* entry = static_cast<IContent*>(entries->GetNext(pos));
    auto* line = new CToc(entry, 1);
    line->Initialize(nullptr, lt::idx::TocLineRect(g, relPage, first + i), false, true, 0);
    getItems()->AddTail(line);
  }
}

void CwToc::DrawOnto(CCanvas* canvas, Point origin) {
  if (!canvas) return;
  CGRect frame{};
  GetFrame(frame);
  if (m_RelativePage == 0)
    DrawPageTitle(canvas, GetStringFromResource(2344, 23, false), 14, int(frame.size.width), origin,
                  0, 38);
  FullDraw(canvas, origin);
}

void CwToc::FullDraw(CCanvas* canvas, Point origin) {
  for (POSITION pos = getItems()->GetHeadPosition(); pos;)
    DrawOne(static_cast<CToc*>(getItems()->GetNext(pos)), canvas, origin);
}

void CwToc::DrawOne(CToc* line, CCanvas* canvas, Point origin) {
  CGRect f{};
  line->GetFrame(f);
  line->DrawToCanvas(origin.h + int(f.origin.x), origin.v + int(f.origin.y), canvas);
}

void CwToc::PrintOnto(CCanvas* canvas, Point origin, int width, int height) {
  CGRect frame{};
  GetFrame(frame);
  if (!canvas || frame.size.width <= 0 || frame.size.height <= 0) return;
  double scale = std::min(width / frame.size.width, height / frame.size.height);
  const short titleSize = short(std::clamp(14.0 * scale, 0.0, 14.0));
  // The title size is taken before this step: a 600 x 800 frame printed to 300 x 400 gives title
  // size 7, while the lines use 0.45 and shift right by 9.
  scale *= 0.9;
  if (m_RelativePage == 0)
    DrawPageTitle(canvas, GetStringFromResource(2344, 23, false), titleSize, width, origin, 0, 38);
  for (POSITION pos = getItems()->GetHeadPosition(); pos;) {
    auto* line = static_cast<CToc*>(getItems()->GetNext(pos));
    CGRect f{};
    line->GetFrame(f);
    line->PrintToCanvas(int(origin.h + f.origin.x * scale + 20 * scale),
                        int(origin.v + f.origin.y * scale), canvas, scale);
  }
}
