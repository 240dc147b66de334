// CwIndex: the widget of one page of the index: the letter headings and
// lines laid out for that page, in two columns, with the title on the first.
#pragma once
#include "viewer/pagetypes/idx/IdxWidget.h"

class CToc;

class CwIndex : public CIdxWidget {
 public:
  CwIndex(CObject* page, int relPage);
  ~CwIndex() override = default;

  void DrawOnto(CCanvas* canvas, Point origin) override;
  void PrintOnto(CCanvas* canvas, Point origin, int width, int height) override;
  ELoadStatus ThreadedLoad(ILoadThread*) override { return eLoadLoaded; }
  ELoadStatus FastLoad() override { return eLoadLoaded; }

  void FullDraw(CCanvas* canvas, Point origin);
  void DrawOne(CToc* line, CCanvas* canvas, Point origin);
  void PrintToCanvas(CCanvas* canvas, Point origin, int width, int height);
  int getRelativePage() const { return m_RelativePage; }

 private:
  int m_RelativePage;
};
