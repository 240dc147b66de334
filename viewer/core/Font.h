// CFont: a font description (family, style bits, size, text and background
// colours) and the static text operations that apply one to the current port
// and measure, shorten and draw single lines of text there, through pango.
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "viewer/core/ObList.h"

class CFont : public CObject {
 public:
  CFont();
  CFont(const CFont& other);
  ~CFont() override;
  CFont& operator=(const CFont& other);

  void setBold(bool on);
  void setItalic(bool on);
  void setUnderline(bool on);
  void setOutline(bool on);
  void setShadow(bool on);
  // There is no strike-out style: the flag is accepted and ignored.
  void setStrikeout(bool on);
  short getFace() const { return m_face; }

  void setSize(short size) { m_size = size; }
  short getSize() const { return m_size; }
  short getFont() const { return m_font; }

  // Looks the family up by name; a name no installed family bears gives 0,
  // the system font.
  void setFontFamily(PPx::CFString name);
  PPx::CFString getFontFamily() const;

  void setFontColor(RGBColor c) { m_fontColor = c; }
  RGBColor getFontColor() const { return m_fontColor; }
  void setBackColor(RGBColor c) { m_backColor = c; }
  RGBColor getBackColor() const { return m_backColor; }
  bool getBackColorNone() const { return m_noBackColor; }

  // Operations on the current port (lt::gfx::GetPort()).
  // Applies family, style, size and text colour; the background colour only
  // when the font has one.
  static void SetFont(CFont* font);
  // Applies a default font, then a white background.
  static void ResetFont();
  static short TextHeight();
  static short Ascent();
  static short Descent();
  static short TextWidth(PPx::CFString text);
  static void DrawText(PPx::CFString text);
  // (x, y) is the start of the baseline.
  static void DrawText(PPx::CFString text, int x, int y);
  // One line fitted into rect: cut at its end to the width, centred
  // vertically with the baseline 3 pixels above the line box's bottom;
  // nothing when the rectangle is lower than the font.
  static void DrawText(PPx::CFString text, CGRect rect, bool centre);
  // Shortens text one UTF-16 unit at a time until it fits width pixels:
  // where 0 cuts at the end, any other value around the middle. No mark is
  // put where text was removed.
  static void TruncText(PPx::CFString text, int width, PPx::CFString& out, short where);

 private:
  void SetStyleBit(short bit, bool on);

  short m_face = 0;
  short m_size = 0;
  short m_font = 0;
  RGBColor m_fontColor{0, 0, 0};
  RGBColor m_backColor{65535, 65535, 65535};
  bool m_noBackColor = true;
};

// Copies count bytes; the areas may overlap; nothing for count <= 0.
void BlockMove(const void* source, void* destination, long count);
// The number of the string's UTF-16 units, i.e. its length.
long GetCurrentStringByteLength(PPx::CFString& text);
