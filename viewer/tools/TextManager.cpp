/*
 * Measures and draws ranges of UTF-16 text through pango. The fitting methods ask m_Measurer for
 * the ink width of one candidate range after another until they have the longest that fits, and
 * GetStringAtWhichLine calls GetMaxLength piece by piece to walk down a wrap. DrawText does not
 * use the measurer: it builds its layouts for the cairo context that must have been set before,
 * and draws nothing without one. The pango measurer and DrawText both build layouts with
 * MakeLayout, so they share one font family.
 */
#include "viewer/tools/TextManager.h"

#include <gtk/gtk.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/Encoding.h"

namespace {

// The family of the desktop's user-interface font; "Sans" without a display.
std::string UiFontFamily() {
  // The lambda runs on the first call only, so a desktop font changed later is not picked up while
  // the program runs.
  static const std::string family = [] {
    std::string name = "Sans";
    if (GtkSettings* settings = gdk_display_get_default() ? gtk_settings_get_default() : nullptr) {
      gchar* font = nullptr;
      g_object_get(settings, "gtk-font-name", &font, nullptr);
      if (font) {
        PangoFontDescription* desc = pango_font_description_from_string(font);
        // The family string belongs to desc, so it is copied into name before desc is freed; a
        // missing or empty family leaves "Sans".
        if (const char* f = pango_font_description_get_family(desc); f && *f) name = f;
        pango_font_description_free(desc);
        g_free(font);
      }
    }
    return name;
  }();
  return family;
}

// A layout of text in the UI font at size device units (points are pixels
// here, as on the screen the sizes were chosen for).
PangoLayout* MakeLayout(PangoContext* context, const std::string& utf8, float size) {
  PangoLayout* layout = pango_layout_new(context);
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, UiFontFamily().c_str());
  // An absolute size is in pango units and ignores the screen's resolution: size 12 becomes 12 *
  // 1024 = 12288. The layout copies the description, which can therefore be freed at once; the
  // layout itself is the caller's to unref.
  pango_font_description_set_absolute_size(desc, size * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);
  pango_layout_set_text(layout, utf8.data(), static_cast<int>(utf8.size()));
  return layout;
}

// pango ends a text at its first NUL: a NUL stands as U+FFFD, one character
// for one, so that what follows it is measured and drawn too.
std::string Utf8Of(const std::u16string& text, int start, int length) {
  std::u16string range = text.substr(static_cast<size_t>(start), static_cast<size_t>(length));
  std::replace(range.begin(), range.end(), u'\0', u'\uFFFD');
  return lt::text::EncodeUtf8(range);
}

// Measures with pango on a context of its own, which needs no display; one
// layout is kept and given each text in turn.
class PangoMeasurer : public ITextMeasurer {
 public:
  PangoMeasurer() {
    PangoFontMap* map = pango_cairo_font_map_get_default();
    m_Context = pango_font_map_create_context(map);
    m_Layout = MakeLayout(m_Context, std::string(), m_Size);
  }
  ~PangoMeasurer() override {
    g_object_unref(m_Layout);
    g_object_unref(m_Context);
  }
  PangoMeasurer(const PangoMeasurer&) = delete;
  PangoMeasurer& operator=(const PangoMeasurer&) = delete;

  CGRect MeasureInk(const std::u16string& text, int start, int length, float size) override {
    // The font is fixed when a layout is made, so only a change of size needs a new one. The
    // fitting searches measure many ranges at one size and reuse the same layout.
    if (size != m_Size) {
      g_object_unref(m_Layout);
      m_Size = size;
      m_Layout = MakeLayout(m_Context, std::string(), m_Size);
    }
    const std::string utf8 = Utf8Of(text, start, length);
    pango_layout_set_text(m_Layout, utf8.data(), static_cast<int>(utf8.size()));
    PangoRectangle ink{};
    pango_layout_get_extents(m_Layout, &ink, nullptr);
    // pango counts ink.y from the top of the layout; taking the baseline off moves the origin to
    // the line. Ink starting at 3 with the baseline at 12 gives y = -9, above the line.
    const double baseline = pango_layout_get_baseline(m_Layout);
    return CGRectMake(ink.x / double(PANGO_SCALE), (ink.y - baseline) / PANGO_SCALE,
                      ink.width / double(PANGO_SCALE), ink.height / double(PANGO_SCALE));
  }

 private:
  PangoContext* m_Context;
  float m_Size = 12.0f;
  PangoLayout* m_Layout;
};

// Cuts length so that start + length stays within count; -1 when the range
// is empty or bad.
int CutLength(int count, int start, int length) {
  // For 10 units, start 8 and length 5 the result is 2. Comparing with count - start avoids the
  // sum start + length, which could overflow for a very large length.
  if (start < 0 || length < 1 || start >= count) return -1;
  return std::min(length, count - start);
}

}  // namespace

TextManager::TextManager() : m_Measurer(std::make_unique<PangoMeasurer>()) {}

TextManager::TextManager(std::unique_ptr<ITextMeasurer> measurer)
    : m_Measurer(measurer ? std::move(measurer) : std::make_unique<PangoMeasurer>()) {}

TextManager::~TextManager() = default;

void TextManager::SetFontSize(float size) {
  if (size > 0) m_Size = size;
}

float TextManager::Width(const std::u16string& text, int start, int length) {
  // An empty range counts as width 0 without a call to the measurer, which also ends the shrinking
  // loops of the fitting methods at n = 0.
  if (length < 1) return 0;
  return static_cast<float>(m_Measurer->MeasureInk(text, start, length, m_Size).size.width);
}

CGSize TextManager::GetTextExtent(const CFAString& text, int start, int length) {
  const std::u16string& units = text.GetUnits();
  const int n = CutLength(static_cast<int>(units.size()), start, length);
  if (n < 1) return {};
  return m_Measurer->MeasureInk(units, start, n, m_Size).size;
}

int TextManager::GetMaxLength(const CFAString& text, float width, int start, int maxCount) {
  const std::u16string& units = text.GetUnits();
  const int count = static_cast<int>(units.size());
  if (count == 0 || width <= 0 || start < 0 || maxCount < 1 || start >= count) return 0;
  const int m = std::min(maxCount, count - start);
  // The search starts with all m characters, then halves step and moves n down when too wide, up
  // when it fits. With 8 characters of 10 each and width 35, n goes 8, 4, 2, 3, 4; the last is too
  // wide at step 1, so the loop ends and the shrinking loop after it settles on 3.
  int n = m, step = m;
  float w = Width(units, start, n);
  // Halving search; the bounds guard against ink widths that do not grow
  // with every character (a blank has no ink).
  while (!(step == m && w <= width) && !(step == 1 && w > width) && w != width) {
    // All m characters fit and none can be added; without this exit the clamp would hold n at m
    // and the loop would not end.
    if (step == 1 && n >= m) break;
    if (step > 1) step /= 2;
    n = std::clamp(w <= width ? n + step : n - step, 0, m);
    w = Width(units, start, n);
  }
  while (n > 0 && w > width) w = Width(units, start, --n);
  return n;
}

int TextManager::GetMaxLengthRev(const CFAString& text, float width, int end, int maxCount) {
  const std::u16string& units = text.GetUnits();
  const int count = static_cast<int>(units.size());
  if (count == 0 || width <= 0 || end < 0 || maxCount < 1) return 0;
  // An end past the text is pulled back to the last character. The search is that of GetMaxLength,
  // but the range stays fixed at its end: with end = 9 and n = 4 it measures characters 6 to 9.
  end = std::min(end, count - 1);
  const int m = std::min(maxCount, end + 1);
  int n = m, step = m;
  float w = Width(units, end + 1 - n, n);
  while (!(step == m && w <= width) && !(step == 1 && w > width) && w != width) {
    if (step == 1 && n >= m) break;
    if (step > 1) step /= 2;
    n = std::clamp(w <= width ? n + step : n - step, 0, m);
    w = Width(units, end + 1 - n, n);
  }
  while (n > 0 && w > width) {
    --n;
    w = Width(units, end + 1 - n, n);
  }
  return n;
}

CFAString TextManager::GetStringAtWhichLine(const CFAString& text, float width, int line,
                                            int* start, int* end, int* lineHint, int* charHint) {
  const int count = static_cast<int>(text.GetLength());
  int position = 0, lines = 0;
  if (lineHint && charHint && *lineHint > 0 && *charHint > 0 && line > *lineHint) {
    position = *charHint;
    lines = *lineHint;
  }
  auto none = [&] {
    if (start) *start = -1;
    if (end) *end = -1;
    return CFAString();
  };
  if (count <= position || line < 1) return none();
  int n = 0;
  do {
    n = GetMaxLength(text, width, position, INT_MAX);
    position += n;
    ++lines;
    // A character wider than the line never moves on: every later line is
    // the same empty piece.
    if (n == 0) lines = line;
  } while (position < count && lines < line);
  // The text ended before the wanted line. The hints are left as they were, since they are written
  // only on success.
  if (lines != line) return none();
  const int first = position - n;
  // Positions become relative to the piece. For a piece of 10 characters from 20 on, the range 12
  // to 24 becomes 0 to 4, and a start of 35 lies behind the piece and gives -1.
  if (start) {
    int s = std::max(*start - first, 0);
    *start = s >= n ? -1 : s;
  }
  if (end) {
    int e = std::min(*end - first, n - 1);
    *end = e < 0 ? -1 : e;
  }
  if (lineHint) *lineHint = lines;
  if (charHint) *charHint = position;
  return text.Mid(static_cast<unsigned>(first), static_cast<unsigned>(n));
}

void TextManager::DrawText(float x, float y, const CFAString& text, int start, int length,
                           int flags) {
  const std::u16string& units = text.GetUnits();
  const int n = CutLength(static_cast<int>(units.size()), start, length);
  if (n < 1 || !m_Context) return;
  cairo_t* cr = m_Context;
  PangoContext* context = pango_cairo_create_context(cr);
  // The range alone, and where its first character stands in the text.
  PangoLayout* layout = MakeLayout(context, Utf8Of(units, start, n), m_Size);
  double offset = 0;
  // The logical width is used for the text before the range because it counts blanks and side
  // spacing, which have no ink.
  if (start > 0) {
    PangoLayout* prefix = MakeLayout(context, Utf8Of(units, 0, start), m_Size);
    PangoRectangle logical{};
    pango_layout_get_extents(prefix, nullptr, &logical);
    offset = logical.width / double(PANGO_SCALE);
    g_object_unref(prefix);
  }
  PangoRectangle ink{}, logical{};
  pango_layout_get_extents(layout, &ink, &logical);
  const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
  const double inkWidth = ink.width / double(PANGO_SCALE);
  const double inkHeight = ink.height / double(PANGO_SCALE);
  const double ascent = baseline, descent = logical.height / double(PANGO_SCALE) - baseline;

  double ox = x;
  if (flags & kAlignCenter)
    ox -= inkWidth / 2;
  else if (flags & kAlignRight)
    ox -= inkWidth;
  // Shifts down the page; y grows down when upside down.
  double down = 0;
  // The first vertical flag found wins, and with none the baseline stands on y. With an ascent of
  // 12 and y = 100, kAlignTop puts the baseline at 112 when y grows down and at 88 when it grows
  // up.
  if (flags & kAlignTop)
    down = ascent;
  else if (flags & kAlignMiddle)
    down = inkHeight / 2 - descent;
  else if (flags & kAlignBottom)
    down = -descent;
  const double oy = m_UpsideDown ? y + down : y - down;

  cairo_save(cr);
  cairo_set_source_rgb(cr, m_Color.red / 65535.0, m_Color.green / 65535.0, m_Color.blue / 65535.0);
  cairo_translate(cr, ox + offset, oy);
  if (!m_UpsideDown) cairo_scale(cr, 1, -1);
  // pango draws from the layout's top-left corner, so starting at -baseline puts the baseline on
  // the translated origin. The preceding scale has already turned an upward axis, so one sign
  // serves both orientations.
  cairo_move_to(cr, 0, -baseline);
  pango_cairo_update_layout(cr, layout);
  pango_cairo_show_layout(cr, layout);
  cairo_restore(cr);
  g_object_unref(layout);
  g_object_unref(context);
}
