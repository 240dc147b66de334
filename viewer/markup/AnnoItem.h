// CAnnoItem: a text box of a markup page (kind 1). It keeps the RTF text and
// background colour the markup gave it, has its converter lay the text out
// at the box's page size and render it once into a picture, and draws and
// prints that picture scaled into its rectangle over the background. It
// also answers the text search of the page and highlights a hit.
#pragma once
#include <memory>

#include "viewer/markup/Item.h"
#include "viewer/markup/RtfConverter.h"

// Where AlignText moves a box within its resize area.
enum AnnoAlign {
  kAnnoLeft = 0,
  kAnnoCentre = 1,
  kAnnoRight = 2,
  kAnnoTop = 3,
  kAnnoMiddle = 4,
  kAnnoBottom = 5
};

class CAnnoItem : public CPlainItem {
 public:
  CAnnoItem(CFAString backgroundColour, bool inlineRtf, CFAString rtf, Rect& bound,
            bool transparent, bool translucent, CFAString link, CView* parent);
  ~CAnnoItem() override;

  // Reads the RTF text into the converter at the box's page size and, with
  // render, renders the picture. Nothing once the picture exists.
  void convertRTFFile(bool render);

  // Background (unless transparent) and the picture into the rectangle
  // (the page's own with useOriginal) moved by point and the frame origin.
  void Draw(CCanvas* canvas, Point point, CGRect frame, unsigned char useOriginal) override;
  // The same into m_Bound scaled and moved by point.
  void Print(CCanvas* canvas, Point point, double scale) override;

  void AlignText(AnnoAlign where);
  // Appends one hit record per paragraph that holds text; boxNumber is the
  // box's number among the page's text boxes, from 1.
  void SearchText(bool* stop, int boxNumber, CFAString& text, bool matchCase, bool wholeWord,
                  CObList& results);
  // Highlights units start..end of a paragraph in the book view.
  void Highlight(int paragraph, int start, int end);

  CFAString getBackgroundColorText() const { return m_BackColor; }
  bool isInline() const { return m_InlineRTF; }
  CFAString getRtfText() const { return m_RTFText; }
  RtfConverter* getConverter() const { return m_Converter.get(); }
  RtfPicture getPicture() const { return m_PDFData; }
  // How many times a picture was rendered.
  int getRenderCount() const { return m_RenderCount; }

 private:
  // Background, then the picture: on screen through a raster of it at the
  // destination's size, kept for the next draw at that size (redraws of a
  // page repeat the same size); for print straight from the picture.
  void DrawInto(CCanvas* canvas, Rect destination, bool cached);

  CFAString m_BackColor;
  bool m_InlineRTF;
  CFAString m_RTFText;
  std::unique_ptr<RtfConverter> m_Converter;
  RtfPicture m_PDFData = nullptr;
  int m_RenderCount = 0;
  cairo_surface_t* m_Raster = nullptr;
};
