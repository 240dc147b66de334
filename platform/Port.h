// A drawing port over a cairo image surface (32-bit xRGB words), with the
// text state, pen and colours that QuickDraw-style drawing code expects, and
// the one current port those operations act on. Text goes through pango.
#pragma once
#include <cairo.h>

#include <string>
#include <string_view>

#include "platform/GraphicsTypes.h"

typedef struct _PangoContext PangoContext;

struct GrafPort {
  GrafPort() = default;
  GrafPort(const GrafPort&) = delete;
  GrafPort& operator=(const GrafPort&) = delete;
  ~GrafPort();

  // The pixels; a port without one draws nowhere (measuring still works).
  cairo_surface_t* surface = nullptr;
  // Text state.
  short txFont = 0;
  short txFace = 0;
  short txSize = 0;
  RGBColor foreColor{0, 0, 0};
  RGBColor backColor{65535, 65535, 65535};
  Point pen{};

  // A cairo context over the surface, made on first use and kept with the port.
  cairo_t* Cairo();
  // Replaces the surface (takes a reference); the cairo context is remade.
  void SetSurface(cairo_surface_t* s);
  // Size in drawing units. A surface with a device scale (a port that holds
  // Scale() x Scale() pixels for each unit, for a screen at that scale) is
  // that many times larger in pixels; drawing through cairo works in units.
  int Width() const;
  int Height() const;
  int Scale() const;

 private:
  cairo_t* cr_ = nullptr;
};
using GrafPtr = GrafPort*;
using CGrafPtr = GrafPort*;

namespace lt::gfx {

// The current port. Never null: with none set, a scratch port without pixels
// is current, so text can always be measured.
GrafPtr GetPort();
void SetPort(GrafPtr port);

// Saves the current port and restores it when it goes out of scope.
class PortSaver {
 public:
  PortSaver() : saved_(GetPort()) {}
  ~PortSaver() { SetPort(saved_); }
  PortSaver(const PortSaver&) = delete;
  PortSaver& operator=(const PortSaver&) = delete;

 private:
  GrafPtr saved_;
};

// Text state of the current port.
void TextFont(short family);
void TextFace(short face);
void TextSize(short size);
void RGBForeColor(const RGBColor& c);
void RGBBackColor(const RGBColor& c);
void GetForeColor(RGBColor* c);
void GetBackColor(RGBColor* c);
void MoveTo(short h, short v);
Point GetPen();

// Style bits of TextFace.
enum : short { kBold = 1, kItalic = 2, kUnderline = 4, kOutline = 8, kShadow = 16 };

// The size a port with text size 0 uses.
constexpr short kDefaultTextSize = 12;

struct FontInfo {
  short ascent = 0, descent = 0, widMax = 0, leading = 0;
};
// Metrics of the current port's font, in whole pixels.
void GetFontInfo(FontInfo* info);
// Width in pixels of UTF-16 text in the current port's font.
short TextWidth(std::u16string_view text);
// Draws text with its baseline start at the pen and advances the pen.
void DrawText(std::u16string_view text);

// Fills a rectangle of the current port with its background colour.
void EraseRect(const Rect& r);
// Fills a rectangle of the current port with its foreground colour.
void PaintRect(const Rect& r);

// Font family numbers: 0 is the system font; every installed family has a
// number from 1 up. An unknown name gives 0; an unknown number gives "".
short GetFNum(std::string_view familyName);
std::string GetFontName(short number);
// The family the system font stands for.
const char* SystemFontFamily();
// The program's one pango context (72 dots per inch, so a point is a pixel,
// and fixed font options), for code that lays text out itself.
PangoContext* TextContext();

// UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string ToUtf8(std::u16string_view text);

}  // namespace lt::gfx
