/*
 * Keeps a text style as plain values and, through static functions, applies it to the current port
 * and measures, cuts and draws text there. The measuring and drawing functions take no font: they
 * use whatever the port holds, so SetFont has to run before them. Drawing into a rectangle chains
 * them: the font height decides whether the line fits, the text is cut to the width, and the
 * baseline is worked out from both.
 */
#include "viewer/core/Font.h"

#include <algorithm>
#include <cstring>

#include "platform/Port.h"

namespace {
// Converting a double outside the range of short is undefined, so the value is clamped first:
// 40000 becomes 32767, and 12.9 is cut to 12.
short ToShort(double v) { return short(std::clamp(v, -32768.0, 32767.0)); }
}  // namespace

CFont::CFont() = default;
CFont::CFont(const CFont& other) : CObject() { *this = other; }
CFont::~CFont() = default;

CFont& CFont::operator=(const CFont& other) {
  m_face = other.m_face;
  m_size = other.m_size;
  m_font = other.m_font;
  m_fontColor = other.m_fontColor;
  m_backColor = other.m_backColor;
  m_noBackColor = other.m_noBackColor;
  return *this;
}

void CFont::SetStyleBit(short bit, bool on) {
  m_face = on ? short(m_face | bit) : short(m_face & ~bit);
}
void CFont::setBold(bool on) { SetStyleBit(lt::gfx::kBold, on); }
void CFont::setItalic(bool on) { SetStyleBit(lt::gfx::kItalic, on); }
void CFont::setUnderline(bool on) { SetStyleBit(lt::gfx::kUnderline, on); }
void CFont::setOutline(bool on) { SetStyleBit(lt::gfx::kOutline, on); }
void CFont::setShadow(bool on) { SetStyleBit(lt::gfx::kShadow, on); }
void CFont::setStrikeout(bool) {}

void CFont::setFontFamily(PPx::CFString name) { m_font = lt::gfx::GetFNum(name.GetUtf8()); }

PPx::CFString CFont::getFontFamily() const {
  return PPx::CFString::FromUtf8(lt::gfx::GetFontName(m_font));
}

void CFont::SetFont(CFont* font) {
  if (!font) return;
  lt::gfx::TextFont(font->m_font);
  lt::gfx::TextFace(font->m_face);
  lt::gfx::TextSize(font->m_size);
  lt::gfx::RGBForeColor(font->m_fontColor);
  // Without a background colour of its own, the font leaves the port's current one in force.
  if (!font->m_noBackColor) lt::gfx::RGBBackColor(font->m_backColor);
}

void CFont::ResetFont() {
  CFont plain;
  SetFont(&plain);
  // A default font has no background colour, so SetFont leaves the old one; white must be set here
  // by hand.
  lt::gfx::RGBBackColor(RGBColor{65535, 65535, 65535});
}

short CFont::TextHeight() {
  lt::gfx::FontInfo fi;
  lt::gfx::GetFontInfo(&fi);
  return short(fi.ascent + fi.descent);
}
short CFont::Ascent() {
  lt::gfx::FontInfo fi;
  lt::gfx::GetFontInfo(&fi);
  return fi.ascent;
}
short CFont::Descent() {
  lt::gfx::FontInfo fi;
  lt::gfx::GetFontInfo(&fi);
  return fi.descent;
}

short CFont::TextWidth(PPx::CFString text) { return lt::gfx::TextWidth(text.View()); }

void CFont::DrawText(PPx::CFString text) {
  if (text.IsEmpty()) return;
  lt::gfx::DrawText(text.View());
}

void CFont::DrawText(PPx::CFString text, int x, int y) {
  lt::gfx::MoveTo(ToShort(x), ToShort(y));
  DrawText(text);
}

void CFont::DrawText(PPx::CFString text, CGRect rect, bool centre) {
  short h = TextHeight();
  if (double(h) > rect.size.height) return;
  PPx::CFString t;
  // The clamp keeps the conversion to int defined for a huge width.
  TruncText(text, int(std::clamp(rect.size.width, -2147483648.0, 2147483647.0)), t, 0);
  short w = TextWidth(t);
  // For a rectangle at y 10, 30 high, and a font 16 high this is 10 + 16 - 3 + 7 = 30; the line
  // box runs from 17 to 33.
  float fy = (float(rect.origin.y) + float(h) - 3.0f) + (float(rect.size.height) - float(h)) / 2.0f;
  short y = ToShort(fy);
  short x = centre ? ToShort(rect.origin.x + (rect.size.width - w) / 2) : ToShort(rect.origin.x);
  lt::gfx::MoveTo(x, y);
  DrawText(t);
}

void CFont::TruncText(PPx::CFString text, int width, PPx::CFString& out, short where) {
  if (text.IsEmpty()) {
    out = text;
    return;
  }
  std::u16string current = text.GetUnits();
  long len = long(current.size());
  int w = lt::gfx::TextWidth(current);
  // The text is measured again after each removed unit, and len shrinks every time, so the loop
  // ends even for a negative width. Cutting in the middle takes index len / 2: "abcdef" becomes
  // "abcef", then "abef".
  while (w > width && len >= 1) {
    if (where == 0) {
      --len;
      current.resize(size_t(len));
    } else {
      current.erase(size_t(len / 2), 1);
      --len;
    }
    w = lt::gfx::TextWidth(current);
  }
  out = len >= 1 ? PPx::CFString(std::move(current)) : PPx::CFString();
}

void BlockMove(const void* source, void* destination, long count) {
  // Null pointers are ignored as well, whatever the count.
  if (count <= 0 || !source || !destination) return;
  std::memmove(destination, source, size_t(count));
}

long GetCurrentStringByteLength(PPx::CFString& text) { return text.GetLength(); }
