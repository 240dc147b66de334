// CAnnoItem: a text box of a markup page (kind 1). It keeps what the markup
// gave it (background colour text, RTF text and whether it was inline,
// flags, link) and fits itself like every item; its text is not laid out
// or drawn yet.
#pragma once
#include "viewer/markup/Item.h"

class CAnnoItem : public CPlainItem {
 public:
  CAnnoItem(CFAString backgroundColour, bool inlineRtf, CFAString rtf, Rect& bound,
            bool transparent, bool translucent, CFAString link, CView* parent)
      : CPlainItem(bound, transparent, translucent, link, parent),
        m_BackgroundColor(backgroundColour),
        m_IsInline(inlineRtf),
        m_RtfText(rtf) {
    m_Type = kAnnotation;
  }
  // Records whether a picture of the text is wanted.
  void convertRTFFile(bool makePicture) { m_MakePicture = makePicture; }

  CFAString getBackgroundColorText() const { return m_BackgroundColor; }
  bool isInline() const { return m_IsInline; }
  CFAString getRtfText() const { return m_RtfText; }
  bool getMakePicture() const { return m_MakePicture; }

 private:
  CFAString m_BackgroundColor;
  bool m_IsInline;
  CFAString m_RtfText;
  bool m_MakePicture = false;
};
