// TextManager: measures and draws UTF-16 text with one style (the default
// user-interface font at a size, a colour, an orientation) through pango:
// the ink extent of a range, how many characters fit a width forwards or
// backwards, which piece of a text falls on a given line of a wrap, and a
// range drawn at a point with simple alignment. Measuring goes through an
// injectable measurer, so fitting can be checked without a display.
#pragma once
#include <memory>
#include <string>

#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"

// The ink rectangle of part of a text at a font size.
class ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;
  // The ink extent (origin on the line origin, y down) of the UTF-16 units
  // start .. start + length - 1 of text, laid out alone, at size points.
  virtual CGRect MeasureInk(const std::u16string& text, int start, int length, float size) = 0;
};

class TextManager {
 public:
  // DrawText flags: horizontal, then vertical alignment.
  enum : int {
    kAlignLeft = 1,
    kAlignCenter = 2,
    kAlignRight = 4,
    kAlignTop = 8,
    kAlignMiddle = 16,
    kAlignBottom = 32,
    kAlignBaseline = 64,
  };

  // Measures with pango in the default user-interface font.
  TextManager();
  // Measures with the given measurer (a test's; null for pango); DrawText
  // still draws with pango.
  explicit TextManager(std::unique_ptr<ITextMeasurer> measurer);
  ~TextManager();
  TextManager(const TextManager&) = delete;
  TextManager& operator=(const TextManager&) = delete;

  void SetContext(CGContextRef context) { m_Context = context; }
  // True: the context's y axis points down (the usual cairo context); false:
  // it points up, and glyphs are mirrored to stand upright.
  void SetUpsideDown(bool upsideDown) { m_UpsideDown = upsideDown; }
  bool IsUpsideDown() const { return m_UpsideDown; }
  // Ignored for 0 or less.
  void SetFontSize(float size);
  float GetFontSize() const { return m_Size; }
  void SetTextColor(RGBColor color) { m_Color = color; }

  // The ink width and height of start .. start + length - 1 (cut at the end
  // of the text); zero for an empty text, start < 0 or length < 1.
  CGSize GetTextExtent(const CFAString& text, int start, int length);
  // The most characters from start on (at most maxCount) whose ink is not
  // wider than width; 0 for bad arguments.
  int GetMaxLength(const CFAString& text, float width, int start, int maxCount);
  // The same for the characters ending at end (inclusive).
  int GetMaxLengthRev(const CFAString& text, float width, int end, int maxCount);
  // The piece of text on line `line` (from 1) when the text is cut into
  // pieces no wider than width, with the range *start .. *end moved into it
  // (-1 where it misses the piece). The hints, when given, carry the last
  // line reached and its end character from one call to the next.
  CFAString GetStringAtWhichLine(const CFAString& text, float width, int line, int* start, int* end,
                                 int* lineHint = nullptr, int* charHint = nullptr);
  // Draws start .. start + length - 1 into the context, the line origin at
  // x, y moved by the alignment flags; a range of a longer text stands where
  // it stands in that text.
  void DrawText(float x, float y, const CFAString& text, int start, int length, int flags);

 private:
  float Width(const std::u16string& text, int start, int length);

  std::unique_ptr<ITextMeasurer> m_Measurer;
  CGContextRef m_Context = nullptr;
  bool m_UpsideDown = false;
  float m_Size = 12.0f;
  RGBColor m_Color{};
};
