// CwToc: the widget of one page of the table of contents: its share of the
// lines, with the title on the first page.
#pragma once
#include "viewer/pagetypes/idx/IdxWidget.h"

class CTocContent;
class CToc;

class CwToc : public CIdxWidget {
 public:
  // The lines of relative page relPage; loaded at once.
  CwToc(CObject* page, int relPage);
  ~CwToc() override = default;

  void DrawOnto(CCanvas* canvas, Point origin) override;
  void PrintOnto(CCanvas* canvas, Point origin, int width, int height) override;
  ELoadStatus ThreadedLoad(ILoadThread*) override { return eLoadLoaded; }
  ELoadStatus FastLoad() override { return eLoadLoaded; }

  void FullDraw(CCanvas* canvas, Point origin);
  void DrawOne(CToc* line, CCanvas* canvas, Point origin);
  int getRelativePage() const { return m_RelativePage; }

 private:
  int m_RelativePage;
  CTocContent* m_Content;
};

// Draws a bold title of size points centred across width, in
// (origin.h + left, origin.v + top, title width, height); the default text
// style after.
void DrawPageTitle(CCanvas* canvas, const PPx::CFString& title, short size, int width, Point origin,
                   int top, int height);
