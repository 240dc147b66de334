// How a page number or a file name is drawn on a page image: shown or not,
// with or without the file extension, transparent or on its background
// colour, with or without a border, its position and alignment words, its font.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingTypes.h"

class CFont;

class CTextType : public CAttributeItem {
 public:
  explicit CTextType(_EYesNo fromContext);
  ~CTextType() override;

  CTextType(const CTextType&) = delete;
  CTextType& operator=(const CTextType&) = delete;

  // Copies everything but the background colour; the other group's font is
  // assigned to this group's font (each made when missing).
  void setAttribute(CAttributeItem* other) override;

  int getOption() const { return m_Option; }
  unsigned char getContent() const { return m_Shown; }
  unsigned char getExtension() const { return m_Extension; }
  unsigned char getTransparent() const { return m_Transparent; }
  unsigned char getBorder() const { return m_Border; }
  RGBColor getBackcolor() const { return m_Backcolor; }
  PPx::CFString getPosition() const { return m_Position; }
  PPx::CFString getAlignment() const { return m_Alignment; }
  // Makes an empty font on first use and keeps it.
  CFont* getFont();

  void setContent(unsigned char value) { m_Shown = value; }
  void setExtension(unsigned char value) { m_Extension = value; }
  void setTransparent(unsigned char value) { m_Transparent = value; }
  void setBorder(unsigned char value) { m_Border = value; }
  void setBackcolor(RGBColor colour) { m_Backcolor = colour; }
  void setPosition(PPx::CFString value) { m_Position = value; }
  void setAlignment(PPx::CFString value) { m_Alignment = value; }

 private:
  int m_Option = 0;
  unsigned char m_Shown = 0;
  unsigned char m_Extension = 0;
  unsigned char m_Transparent = 0;
  unsigned char m_Border = 0;
  RGBColor m_Backcolor{65535, 65535, 65535};
  PPx::CFString m_Position;
  PPx::CFString m_Alignment{"center"};
  CFont* m_Font = nullptr;
};
