#include "viewer/markup/RtfConverter.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/Encoding.h"
#include "platform/Port.h"
#include "platform/threads/Thread.h"
#include "viewer/core/Image.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/TextMatch.h"
#include "viewer/core/TimeSlice.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipGL.h"
#include "viewer/markup/Item.h"
#include "viewer/markup/SearchAnnoItem.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/App.h"
#include "viewer/pages/Page.h"
#include "viewer/pages/PageImage.h"
#include "viewer/pages/PageWidget.h"

namespace {

constexpr char16_t kMark[] = u"\r\n";
constexpr double kMinimumSize = 9.0;
// The highlight: the selection blue, translucent over the text.
constexpr double kHighlight[4] = {0.22, 0.46, 0.94, 0.4};

int Round(double v) { return static_cast<int>(std::lround(v)); }

// UTF-16 to UTF-8 with the index maps both ways; unpaired surrogates
// become U+FFFD.
void ToUtf8(const std::u16string& s, std::string& out, std::vector<int>& utf8Of,
            std::vector<int>& utf16Of) {
  out.clear();
  out.reserve(s.size() + s.size() / 2);
  utf8Of.assign(s.size() + 1, 0);
  utf16Of.clear();
  utf16Of.reserve(s.size() + s.size() / 2 + 1);
  std::size_t units = 1;
  for (size_t i = 0; i < s.size(); i += units) {
    utf8Of[i] = static_cast<int>(out.size());
    const size_t before = out.size();
    lt::text::AppendUtf8(out, lt::text::CodePointAt(s, i, units));
    utf16Of.insert(utf16Of.end(), out.size() - before, static_cast<int>(i));
    // The second unit of a pair starts where the character ends.
    if (units == 2) utf8Of[i + 1] = static_cast<int>(out.size());
  }
  utf8Of[s.size()] = static_cast<int>(out.size());
  utf16Of.push_back(static_cast<int>(s.size()));
}

PangoFontDescription* DescriptionOf(const RtfTextStyle& style) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, style.family.c_str());
  pango_font_description_set_absolute_size(d, style.size * PANGO_SCALE);
  pango_font_description_set_weight(d, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, style.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

void Insert(PangoAttrList* list, PangoAttribute* a, int start, int end) {
  a->start_index = static_cast<guint>(start);
  a->end_index = static_cast<guint>(end);
  pango_attr_list_insert(list, a);
}

guint16 Channel(unsigned short c) { return c; }

// Ascent and descent of the current line, rounded to whole pixels. Should a
// layout's positions wrap past the int range (about two million pixels
// down), the baseline's distance from the line's top, taken modulo 2^32,
// is still right.
void LineMetrics(PangoLayoutIter* iter, int& ascent, int& descent, double& x) {
  PangoRectangle logical;
  pango_layout_iter_get_line_extents(iter, nullptr, &logical);
  const int baseline = pango_layout_iter_get_baseline(iter);
  const int above =
      static_cast<int>(static_cast<unsigned>(baseline) - static_cast<unsigned>(logical.y));
  ascent = Round(double(above) / PANGO_SCALE);
  descent = Round((double(logical.height) - above) / PANGO_SCALE);
  x = double(logical.x) / PANGO_SCALE;
}

void Release(RtfLayoutPiece& piece) {
  if (piece.text) g_object_unref(piece.text);
  if (piece.shadow) g_object_unref(piece.shadow);
  piece = RtfLayoutPiece();
}

// Between two layout steps. The main thread's callers (a new size, the
// search) go on: only the thread that loads a page, a fiber of its own, lets
// the others run, the window's among them.
void LetOthersRun() {
  if (!LThread::InMainThread()) LThread::Yield();
}

// Calls line(piece, layout line, index in the paragraph, ascent, descent,
// x) for each line of the paragraph in turn, while it returns true.
template <typename F>
void ForEachLine(const _RtfParserStruct& p, F&& line) {
  size_t index = 0;
  for (const RtfLayoutPiece& piece : p.pieces) {
    PangoLayoutIter* iter = pango_layout_get_iter(piece.text);
    bool more = true, inPiece = true;
    for (int i = 0; i < piece.lines && more && inPiece; ++i) {
      int ascent = 0, descent = 0;
      double x = 0;
      LineMetrics(iter, ascent, descent, x);
      more = line(piece, pango_layout_iter_get_line_readonly(iter), i, index++, ascent, descent, x);
      inPiece = pango_layout_iter_next_line(iter);
    }
    pango_layout_iter_free(iter);
    if (!more) return;
  }
}

}  // namespace

_RtfParserStruct::_RtfParserStruct() = default;

_RtfParserStruct::~_RtfParserStruct() {
  for (RtfLayoutPiece& piece : pieces) Release(piece);
}

RtfConverter::RtfConverter() = default;
RtfConverter::~RtfConverter() = default;

// ---- the reader's target ----

bool RtfConverter::PreProcess() {
  m_State = std::make_unique<RtfState>();
  return true;
}

void RtfConverter::write(CFAString text) {
  // U+0000 (a "u0" or an escape of byte 0) is dropped here: pango would end
  // the paragraph's text there, and the search offsets count the units kept.
  for (char16_t unit : text.View())
    if (unit != 0) m_Run.push_back(unit);
}

void RtfConverter::setState(RtfState* state, bool) {
  WriteBuffer(state);
  m_State.reset(state);
}

bool RtfConverter::PostProcess() {
  WriteBuffer(nullptr);
  return true;
}

void RtfConverter::WriteBuffer(const RtfState* next) {
  // Every paragraph mark in the run ends a paragraph; the text between
  // marks makes paragraphs of its own.
  size_t from = 0;
  for (;;) {
    const size_t mark = m_Run.find(kMark, from);
    if (mark == std::u16string::npos) break;
    TakeRun(m_Run.substr(from, mark - from));
    EndParagraph();
    from = mark + 2;
  }
  if (from < m_Run.size()) TakeRun(m_Run.substr(from));
  // The end of the text ends the open paragraph, also when the last run
  // was flushed before.
  if (!next && !m_Paragraphs.empty() && !m_Paragraphs.back()->closed) EndParagraph();
  m_Run.clear();
  m_Run.shrink_to_fit();
}

void RtfConverter::TakeRun(const std::u16string& run) {
  if (run.empty()) return;
  if (m_Paragraphs.empty() || m_Paragraphs.back()->closed) {
    auto p = std::make_unique<_RtfParserStruct>();
    p->originX = m_PenH;
    p->originY = m_PenV;
    m_Paragraphs.push_back(std::move(p));
  }
  _RtfParserStruct& p = *m_Paragraphs.back();
  p.runLengths.push_back(static_cast<unsigned>(run.size()));
  p.runStyles.push_back(GetCurrentTextStyle(m_State.get()));
  p.chars += run;
  if (m_State && m_State->m_Bullet && !p.hasBullet) {
    p.hasBullet = true;
    p.bulletState.reset(m_State->Clone());
  }
  if (m_State) p.alignment = m_State->m_Alignment;
}

void RtfConverter::EndParagraph() {
  _RtfParserStruct* p =
      !m_Paragraphs.empty() && !m_Paragraphs.back()->closed ? m_Paragraphs.back().get() : nullptr;
  if (!p || p->chars.empty()) {
    if (p) p->closed = true;
    m_PenV = std::clamp(m_PenV + GetLineHeight(), -1000000, 1000000);
    return;
  }
  p->closed = true;
  // Text below the box never shows: it is kept for the search only.
  if (m_PenV >= m_TextBound.bottom) return;
  BreakTheTextInLines(p);
}

// ---- styles and layout ----

const std::string& RtfConverter::FamilyFor(const CFAString& name) {
  auto it = m_Families.find(name.GetUnits());
  if (it != m_Families.end()) return it->second;
  std::string family = lt::gfx::SystemFontFamily();
  const std::string utf8 = name.GetUtf8();
  // The reader's default name and "System" stand for the system font.
  if (utf8 != "Lucida Grande" && utf8 != "System") {
    const short number = lt::gfx::GetFNum(utf8);
    if (number != 0) family = lt::gfx::GetFontName(number);
  }
  return m_Families.emplace(name.GetUnits(), family).first->second;
}

RtfTextStyle RtfConverter::GetCurrentTextStyle(const RtfState* state) {
  RtfTextStyle style;
  if (!state) {
    style.family = lt::gfx::SystemFontFamily();
    return style;
  }
  style.family = FamilyFor(state->m_FontName);
  style.size = std::clamp(state->m_FontSize, kMinimumSize, 1000.0);
  style.bold = state->m_Bold;
  style.italic = state->m_Italic;
  style.underline = state->m_Underline;
  style.shadow = state->m_Shadow;
  style.colour = state->m_ForeColor;
  return style;
}

PangoAttrList* RtfConverter::MakeAttributes(const _RtfParserStruct& p, bool shadowPass, size_t from,
                                            size_t to) {
  PangoAttrList* list = pango_attr_list_new();
  const int base = p.utf8Of[from];
  size_t unit = 0;
  for (size_t r = 0; r < p.runLengths.size() && unit < to; ++r) {
    const RtfTextStyle& s = p.runStyles[r];
    const size_t runStart = unit;
    unit = std::min(to, unit + p.runLengths[r]);
    if (unit <= from) continue;
    const int start = p.utf8Of[std::max(from, runStart)] - base;
    const int end = p.utf8Of[unit] - base;
    if (start >= end) continue;
    PangoFontDescription* d = DescriptionOf(s);
    Insert(list, pango_attr_font_desc_new(d), start, end);
    pango_font_description_free(d);
    if (s.underline) Insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE), start, end);
    if (shadowPass) {
      Insert(list, pango_attr_foreground_new(0, 0, 0), start, end);
      Insert(list, pango_attr_foreground_alpha_new(s.shadow ? 0x6000 : 0), start, end);
    } else {
      Insert(list,
             pango_attr_foreground_new(Channel(s.colour.red), Channel(s.colour.green),
                                       Channel(s.colour.blue)),
             start, end);
    }
  }
  return list;
}

void RtfConverter::SetLayoutControl(_RtfParserStruct* p, PangoLayout* layout) {
  if (!p || !layout) return;
  const int width = std::max(1, Width() - 6 - (p->hasBullet ? GetBulletWidth(p) : 0));
  pango_layout_set_width(layout, width * PANGO_SCALE);
  pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
  PangoAlignment align = PANGO_ALIGN_LEFT;
  if (p->alignment == 2) align = PANGO_ALIGN_RIGHT;
  if (p->alignment == 3) align = PANGO_ALIGN_CENTER;
  pango_layout_set_alignment(layout, align);
  pango_layout_set_justify(layout, p->alignment == 4);
}

RtfLayoutPiece RtfConverter::LayOutPiece(_RtfParserStruct& p, unsigned from, unsigned to,
                                         bool shadow) {
  RtfLayoutPiece piece;
  piece.start = from;
  piece.text = pango_layout_new(lt::gfx::TextContext());
  RtfTextStyle base;
  base.family = lt::gfx::SystemFontFamily();
  PangoFontDescription* d = DescriptionOf(base);
  pango_layout_set_font_description(piece.text, d);
  pango_font_description_free(d);
  const int byte = p.utf8Of[from];
  pango_layout_set_text(piece.text, p.utf8.data() + byte, p.utf8Of[to] - byte);
  PangoAttrList* attrs = MakeAttributes(p, false, from, to);
  pango_layout_set_attributes(piece.text, attrs);
  pango_attr_list_unref(attrs);
  SetLayoutControl(&p, piece.text);
  const int lines = pango_layout_get_line_count(piece.text);
  if (shadow) {
    // The same fonts break the same lines; laid out now, within the step.
    piece.shadow = pango_layout_copy(piece.text);
    PangoAttrList* shadowAttrs = MakeAttributes(p, true, from, to);
    pango_layout_set_attributes(piece.shadow, shadowAttrs);
    pango_attr_list_unref(shadowAttrs);
    pango_layout_get_line_count(piece.shadow);
  }
  ++m_Work.steps;
  m_Work.units += to - from;
  m_Work.lines += static_cast<unsigned long long>(lines) * (shadow ? 2 : 1);
  return piece;
}

void RtfConverter::BreakTheTextInLines(_RtfParserStruct* p) {
  if (!p) return;
  for (RtfLayoutPiece& piece : p->pieces) Release(piece);
  p->pieces.clear();
  p->lineHeights.clear();
  p->lineEnds.clear();
  if (p->chars.empty()) return;
  const long long area = static_cast<long long>(std::max(0, Width())) * std::max(0, Height());
  const size_t cap = static_cast<size_t>(
      std::clamp<long long>(area / kAreaPerUnit, kMinLayoutUnits, kMaxSearchUnits));
  const std::u16string laid = p->chars.size() > cap ? p->chars.substr(0, cap) : p->chars;
  if (laid.size() < p->chars.size())
    g_debug("text box: a paragraph of %zu units is laid out up to %zu", p->chars.size(), cap);
  ToUtf8(laid, p->utf8, p->utf8Of, p->utf16Of);
  const unsigned total = static_cast<unsigned>(laid.size());
  const bool shadow = std::any_of(p->runStyles.begin(), p->runStyles.end(),
                                  [](const RtfTextStyle& s) { return s.shadow; });

  // The first step guesses a line's units from the largest size of the
  // paragraph, with letters a quarter of it wide; later steps go by the
  // lines laid out before.
  double largest = kMinimumSize;
  for (const RtfTextStyle& s : p->runStyles) largest = std::max(largest, s.size);
  const double perLine = std::max(1.0, std::max(1, Width()) / (largest / 4));
  unsigned step = static_cast<unsigned>(
      std::clamp(perLine * kLinesPerStep, double(kMinStepUnits), double(kMaxStepUnits)));
  unsigned from = 0;
  bool first = true;
  while (from < total && m_PenV < m_TextBound.bottom) {
    if (!first) LetOthersRun();
    first = false;
    const unsigned to = total - from > step ? from + step : total;
    RtfLayoutPiece piece = LayOutPiece(*p, from, to, shadow);
    const int lines = pango_layout_get_line_count(piece.text);
    // The last line of a piece cut short may go on past the cut: it is laid
    // out again as the first line of the next piece. A piece of that one
    // line only is laid out again twice as long; at the largest step, the
    // line is broken where the piece ends.
    int whole = to == total ? lines : lines - 1;
    if (whole <= 0 && step < kMaxStepUnits) {
      Release(piece);
      step = std::min(kMaxStepUnits, step * 2);
      continue;
    }
    whole = std::max(whole, 1);
    // Lines are taken while they begin inside the box.
    int taken = 0;
    unsigned end = from;
    PangoLayoutIter* iter = pango_layout_get_iter(piece.text);
    do {
      int ascent = 0, descent = 0;
      double x = 0;
      LineMetrics(iter, ascent, descent, x);
      const int height = ascent + descent + 2;
      p->lineHeights.push_back(height);
      m_PenV = std::clamp(m_PenV + height, -1000000, 1000000);
      ++taken;
      end = to;
      if (taken < lines) {
        // Each line ends where the next begins.
        const PangoLayoutLine* next = pango_layout_get_line_readonly(piece.text, taken);
        const int byte =
            std::clamp(p->utf8Of[from] + next->start_index, p->utf8Of[from] + 1, p->utf8Of[to]);
        end = std::max(from + 1, static_cast<unsigned>(p->utf16Of[static_cast<size_t>(byte)]));
      }
      p->lineEnds.push_back(end);
    } while (taken < whole && m_PenV < m_TextBound.bottom && pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    piece.lines = taken;
    p->pieces.push_back(piece);
    const double units = double(end - from) / taken;
    step = static_cast<unsigned>(std::clamp(units * kLinesPerStep, double(kMinStepUnits),
                                            double(std::min(kMaxStepUnits, step * 2))));
    from = end;
  }
  // What lies below the box is kept for the search only.
  if (from < total) {
    p->utf8.resize(static_cast<size_t>(p->utf8Of[from]));
    p->utf8Of.resize(from + 1);
    p->utf16Of.resize(p->utf8.size() + 1);
    p->utf16Of.back() = static_cast<int>(from);
  }
}

int RtfConverter::GetLineHeight() {
  RtfTextStyle style = GetCurrentTextStyle(m_State.get());
  // The empty line uses the state's own size, whole points.
  if (m_State) {
    const int size = static_cast<int>(std::clamp(m_State->m_FontSize, -1000.0, 1000.0));
    style.size = size > 0 ? size : 12;
  }
  static std::map<std::tuple<std::string, double, bool, bool>, int> cache;
  const auto key = std::make_tuple(style.family, style.size, style.bold, style.italic);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  PangoFontDescription* d = DescriptionOf(style);
  PangoFontMetrics* m = pango_context_get_metrics(lt::gfx::TextContext(), d, nullptr);
  pango_font_description_free(d);
  // The font's line height holds its ascent, descent and line gap.
  const int extent = pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m);
  const int height = std::max(extent, pango_font_metrics_get_height(m));
  pango_font_metrics_unref(m);
  return cache[key] = Round(double(height) / PANGO_SCALE);
}

int RtfConverter::GetBulletWidth(const _RtfParserStruct* p) {
  if (!p || !p->hasBullet) return 0;
  PangoLayout* layout = pango_layout_new(lt::gfx::TextContext());
  PangoFontDescription* d = DescriptionOf(GetCurrentTextStyle(p->bulletState.get()));
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_text(layout, "\u2022 ", -1);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return PANGO_PIXELS(logical.width);
}

void RtfConverter::DrawBullet(const _RtfParserStruct* p, cairo_t* cr) {
  if (!p || !p->hasBullet || !cr || p->lineHeights.empty()) return;
  const RtfTextStyle style = GetCurrentTextStyle(p->bulletState.get());
  PangoLayout* layout = pango_layout_new(lt::gfx::TextContext());
  PangoFontDescription* d = DescriptionOf(style);
  pango_layout_set_font_description(layout, d);
  pango_font_description_free(d);
  pango_layout_set_text(layout, "\u2022", -1);
  cairo_save(cr);
  cairo_set_source_rgb(cr, style.colour.red / 65535.0, style.colour.green / 65535.0,
                       style.colour.blue / 65535.0);
  cairo_move_to(cr, p->originX - m_TextBound.left, TextY(*p) + p->lineHeights[0]);
  pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(layout, 0));
  cairo_restore(cr);
  g_object_unref(layout);
}

int RtfConverter::IndexAtWhichLine(int index, const _RtfParserStruct* p) {
  if (!p || index < 0) return -1;
  for (size_t i = 0; i < p->lineEnds.size(); ++i)
    if (p->lineEnds[i] > static_cast<unsigned>(index)) return static_cast<int>(i);
  return -1;
}

void RtfConverter::setBound(Rect r) {
  m_TextBound = r;
  m_PenV = r.top;
  m_PenH = r.left + 3;
}

double RtfConverter::TextX(const _RtfParserStruct& p) {
  return p.originX + GetBulletWidth(&p) - m_TextBound.left;
}

// ---- the picture ----

void RtfConverter::GeneratePicture(RtfPicture* picture) {
  if (!picture) return;
  const cairo_rectangle_t page{0, 0, double(std::max(1, Width())), double(std::max(1, Height()))};
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &page);
  cairo_t* cr = cairo_create(surface);
  for (const auto& owned : m_Paragraphs) {
    const _RtfParserStruct& p = *owned;
    if (p.pieces.empty()) continue;
    double y = TextY(p);
    if (y >= page.height) break;
    DrawBullet(&p, cr);
    const double x = TextX(p);
    ForEachLine(p, [&](const RtfLayoutPiece& piece, PangoLayoutLine* line, int inPiece,
                       size_t index, int ascent, int, double lineX) {
      if (index >= p.lineHeights.size()) return false;
      y += p.lineHeights[index];
      if (y - ascent >= page.height) return false;
      if (piece.shadow) {
        cairo_move_to(cr, x + lineX + 1, y + 1);
        pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(piece.shadow, inPiece));
      }
      cairo_move_to(cr, x + lineX, y);
      pango_cairo_show_layout_line(cr, line);
      return true;
    });
  }
  cairo_destroy(cr);
  *picture = surface;
}

void RtfConverter::DrawAnnotate(GrafPtr port, RtfPicture picture, Rect rect) {
  if (!port || !port->Cairo()) return;
  PaintAnnotate(port->Cairo(), picture, rect);
  cairo_surface_mark_dirty(port->surface);
}

void RtfConverter::PaintAnnotate(cairo_t* cr, RtfPicture picture, Rect rect) {
  cairo_rectangle_t page{};
  if (!cr || !picture || !cairo_recording_surface_get_extents(picture, &page) || page.width <= 0 ||
      page.height <= 0)
    return;
  const double w = rect.right - rect.left, h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, rect.left, rect.top, w, h);
  cairo_clip(cr);
  cairo_translate(cr, rect.left, rect.top);
  cairo_scale(cr, w / page.width, h / page.height);
  cairo_set_source_surface(cr, picture, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
}

void RtfConverter::ReleasePicture(RtfPicture* picture) {
  if (!picture || !*picture) return;
  cairo_surface_destroy(*picture);
  *picture = nullptr;
}

// ---- search and highlight ----

void RtfConverter::SearchText(bool* stop, int boxNumber, CItem* box, CFAString& text,
                              bool matchCase, bool wholeWord, CObList& results) {
  // The window gets its turn whenever the search has held the thread for a
  // slice; the box and this converter outlive the turn (the page widget
  // keeps the items a search walks).
  auto yieldAndStop = [stop]() {
    CTimeSlice::YieldWhenDue();
    return stop && *stop;
  };
  const lt::search::Matcher matcher(text.GetUnits(), matchCase, wholeWord);
  if (matcher.IsEmpty()) return;
  for (size_t n = 0; n < m_Paragraphs.size(); ++n) {
    if (yieldAndStop()) return;
    const _RtfParserStruct& p = *m_Paragraphs[n];
    if (p.charCount() > kMaxSearchUnits || p.chars.empty()) continue;
    // The paragraph is folded once; each hit then costs only its context.
    const std::vector<lt::search::Match> hits = matcher.FindAll(p.chars);
    if (hits.empty()) continue;
    auto* record = new CSearchAnnoItem();
    record->SetAnnoIndex(boxNumber);
    record->SetParserIndex(static_cast<int>(n));
    if (box)
      if (auto* widget = dynamic_cast<CPageWidget*>(box->getParent()))
        record->SetPage(widget->getPage());
    for (size_t k = 0; k < hits.size(); ++k) {
      if (k > 0 && yieldAndStop()) {
        results.AddTail(record);
        return;
      }
      int hitStart = 0, hitEnd = 0;
      const CFAString context = StringFunc::GetExcerpt(p.chars, hits[k].start, hits[k].end,
                                                       kSearchContext, hitStart, hitEnd);
      record->AddStringContained(context, hitStart, hitEnd);
      record->AddStartIndex(hits[k].start);
      record->AddEndIndex(hits[k].end - 1);
    }
    results.AddTail(record);
  }
}

bool RtfConverter::GenerateHighlightPicture(RtfPicture* picture, int paragraph, int start,
                                            int end) {
  if (!picture) return false;
  *picture = nullptr;
  if (paragraph < 0 || static_cast<size_t>(paragraph) >= m_Paragraphs.size()) return false;
  const _RtfParserStruct& p = *m_Paragraphs[static_cast<size_t>(paragraph)];
  if (p.charCount() > kMaxSearchUnits || p.pieces.empty() || start < 0 || end < start) return false;
  const int first = IndexAtWhichLine(start, &p), last = IndexAtWhichLine(end, &p);
  if (first < 0 || last < 0) return false;
  const int startByte = p.utf8Of[std::min<size_t>(start, p.laidUnits())];
  const int endByte = p.utf8Of[std::min<size_t>(static_cast<size_t>(end) + 1, p.laidUnits())];

  const cairo_rectangle_t page{0, 0, double(std::max(1, Width())), double(std::max(1, Height()))};
  cairo_surface_t* surface = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &page);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgba(cr, kHighlight[0], kHighlight[1], kHighlight[2], kHighlight[3]);
  const double x = TextX(p);
  double y = TextY(p);
  ForEachLine(p, [&](const RtfLayoutPiece& piece, PangoLayoutLine* line, int, size_t index,
                     int ascent, int descent, double) {
    if (index > static_cast<size_t>(last) || index >= p.lineHeights.size()) return false;
    y += p.lineHeights[index];
    if (index >= static_cast<size_t>(first)) {
      // Byte offsets of the piece; a range that begins or ends beyond the
      // line reaches to its edge.
      const int base = p.utf8Of[piece.start];
      int* ranges = nullptr;
      int count = 0;
      pango_layout_line_get_x_ranges(line, startByte - base, endByte - base, &ranges, &count);
      for (int r = 0; r < count; ++r) {
        const double left = double(ranges[2 * r]) / PANGO_SCALE;
        const double right = double(ranges[2 * r + 1]) / PANGO_SCALE;
        if (right > left) cairo_rectangle(cr, x + left, y - ascent, right - left, ascent + descent);
      }
      g_free(ranges);
    }
    return true;
  });
  cairo_fill(cr);
  cairo_destroy(cr);
  *picture = surface;
  return true;
}

void RtfConverter::Highlight(CItem* box, int paragraph, int start, int end) {
  if (!box) return;
  auto* widget = dynamic_cast<CPageWidget*>(box->getParent());
  CPage* page = widget ? widget->getPage() : nullptr;
  // The page's own book view: another book window may be in front.
  CCustomFlipview* view = CSearchItem::ViewOf(page);
  CFlipGL* gl = view ? view->getFlipGL() : nullptr;
  if (!page || !gl) return;
  RtfPicture picture = nullptr;
  if (!GenerateHighlightPicture(&picture, paragraph, start, end)) return;

  // The page's place in the back buffer: the same rectangle that
  // unhighlighting paints the clean page image into, so no mark is left.
  const Rect region = CSearchItem::GetPageRec(page);
  const bool left = IsLeft(page), centerfold = IsCenterfold(page);
  // The page image may be larger or smaller than the page drawn from it.
  double sx = 1, sy = 1;
  if (CPageImage* image = page->getImage()) {
    Rect b{};
    image->GetBounds(b);
    if (b.right - b.left > 0 && b.bottom - b.top > 0) {
      sx = double(region.right - region.left) / (b.right - b.left);
      sy = double(region.bottom - region.top) / (b.bottom - b.top);
    }
  }
  Point origin{};
  if (CGeometry* g = page->FlipdocGeometry())
    origin = left || centerfold ? g->m_LeftContentPageOrigin : g->m_RightContentPageOrigin;
  const Rect bound = box->getBound();
  const Rect target{static_cast<short>(std::lround((origin.v + bound.top) * sy)),
                    static_cast<short>(std::lround((origin.h + bound.left) * sx)),
                    static_cast<short>(std::lround((origin.v + bound.bottom) * sy)),
                    static_cast<short>(std::lround((origin.h + bound.right) * sx))};

  // The mark is drawn at the screen's pixels as well as into the buffer:
  // the picture is drawn from its outlines.
  const Rect inBuffer{short(region.top + target.top), short(region.left + target.left),
                      short(region.top + target.bottom), short(region.left + target.right)};
  gl->LockBackBuffer(0);
  gl->BeginDrawing();
  if (gl->getCurrentBuffer())
    gl->DrawOverBook(region, [&](cairo_t* cr) { PaintAnnotate(cr, picture, inBuffer); });
  gl->EndDrawing();
  gl->Display();
  gl->ReleaseBackBuffer();
  ReleasePicture(&picture);
}

bool RtfConverter::IsLeft(CPage* page) {
  if (!page) return false;
  const bool even = page->getPageNo() % 2 == 0;
  return page->getStandardDirection() != even;
}

bool RtfConverter::IsCenterfold(CPage* page) { return page && page->IsCenterfold(); }
