#include "viewer/markup/RtfConverter.h"

#include <glib.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "platform/Encoding.h"
#include "platform/Port.h"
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

// Ascent and descent of the current line, rounded to whole pixels. Far down
// a long paragraph at a large size (about two million pixels) the layout's
// positions wrap past the int range; the baseline's distance from the
// line's top, taken modulo 2^32, is still right.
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

}  // namespace

_RtfParserStruct::_RtfParserStruct() = default;

_RtfParserStruct::~_RtfParserStruct() {
  if (textLayout) g_object_unref(textLayout);
  if (shadowLayout) g_object_unref(shadowLayout);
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

PangoAttrList* RtfConverter::MakeAttributes(const _RtfParserStruct& p, bool shadowPass) {
  PangoAttrList* list = pango_attr_list_new();
  size_t unit = 0;
  const size_t laid = p.laidUnits();
  for (size_t r = 0; r < p.runLengths.size() && unit < laid; ++r) {
    const RtfTextStyle& s = p.runStyles[r];
    const size_t endUnit = std::min(laid, unit + p.runLengths[r]);
    const int start = p.utf8Of[unit];
    const int end = p.utf8Of[endUnit];
    unit = endUnit;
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

void RtfConverter::SetLayoutControl(_RtfParserStruct* p) {
  if (!p || !p->textLayout) return;
  const int width = std::max(1, Width() - 6 - (p->hasBullet ? GetBulletWidth(p) : 0));
  pango_layout_set_width(p->textLayout, width * PANGO_SCALE);
  pango_layout_set_wrap(p->textLayout, PANGO_WRAP_WORD_CHAR);
  PangoAlignment align = PANGO_ALIGN_LEFT;
  if (p->alignment == 2) align = PANGO_ALIGN_RIGHT;
  if (p->alignment == 3) align = PANGO_ALIGN_CENTER;
  pango_layout_set_alignment(p->textLayout, align);
  pango_layout_set_justify(p->textLayout, p->alignment == 4);
}

void RtfConverter::BreakTheTextInLines(_RtfParserStruct* p) {
  if (!p) return;
  if (p->textLayout) g_object_unref(p->textLayout);
  if (p->shadowLayout) g_object_unref(p->shadowLayout);
  p->textLayout = p->shadowLayout = nullptr;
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

  p->textLayout = pango_layout_new(lt::gfx::TextContext());
  RtfTextStyle base;
  base.family = lt::gfx::SystemFontFamily();
  PangoFontDescription* d = DescriptionOf(base);
  pango_layout_set_font_description(p->textLayout, d);
  pango_font_description_free(d);
  pango_layout_set_text(p->textLayout, p->utf8.data(), static_cast<int>(p->utf8.size()));
  PangoAttrList* attrs = MakeAttributes(*p, false);
  pango_layout_set_attributes(p->textLayout, attrs);
  pango_attr_list_unref(attrs);
  SetLayoutControl(p);
  if (std::any_of(p->runStyles.begin(), p->runStyles.end(),
                  [](const RtfTextStyle& s) { return s.shadow; })) {
    p->shadowLayout = pango_layout_copy(p->textLayout);
    PangoAttrList* shadow = MakeAttributes(*p, true);
    pango_layout_set_attributes(p->shadowLayout, shadow);
    pango_attr_list_unref(shadow);
  }

  PangoLayoutIter* iter = pango_layout_get_iter(p->textLayout);
  do {
    int ascent = 0, descent = 0;
    double x = 0;
    LineMetrics(iter, ascent, descent, x);
    const int height = ascent + descent + 2;
    p->lineHeights.push_back(height);
    m_PenV = std::clamp(m_PenV + height, -1000000, 1000000);
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    (void)line;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  // Each line ends where the next begins; the last at the paragraph's end.
  const int lines = pango_layout_get_line_count(p->textLayout);
  for (int i = 1; i < lines; ++i) {
    PangoLayoutLine* next = pango_layout_get_line_readonly(p->textLayout, i);
    const int byte = std::clamp(next->start_index, 0, static_cast<int>(p->utf8.size()));
    p->lineEnds.push_back(static_cast<unsigned>(p->utf16Of[static_cast<size_t>(byte)]));
  }
  p->lineEnds.push_back(p->laidUnits());
  p->lineHeights.resize(p->lineEnds.size());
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
    if (!p.textLayout) continue;
    double y = TextY(p);
    if (y >= page.height) break;
    DrawBullet(&p, cr);
    const double x = TextX(p);
    PangoLayoutIter* iter = pango_layout_get_iter(p.textLayout);
    size_t i = 0;
    do {
      if (i >= p.lineHeights.size()) break;
      int ascent = 0, descent = 0;
      double lineX = 0;
      LineMetrics(iter, ascent, descent, lineX);
      y += p.lineHeights[i];
      if (y - ascent >= page.height) break;
      const int index = static_cast<int>(i);
      if (p.shadowLayout) {
        cairo_move_to(cr, x + lineX + 1, y + 1);
        pango_cairo_show_layout_line(cr, pango_layout_get_line_readonly(p.shadowLayout, index));
      }
      cairo_move_to(cr, x + lineX, y);
      pango_cairo_show_layout_line(cr, pango_layout_iter_get_line_readonly(iter));
      ++i;
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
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
  if (p.charCount() > kMaxSearchUnits || !p.textLayout || start < 0 || end < start) return false;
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
  PangoLayoutIter* iter = pango_layout_get_iter(p.textLayout);
  int i = 0;
  do {
    if (i > last || static_cast<size_t>(i) >= p.lineHeights.size()) break;
    int ascent = 0, descent = 0;
    double lineX = 0;
    LineMetrics(iter, ascent, descent, lineX);
    y += p.lineHeights[static_cast<size_t>(i)];
    if (i >= first) {
      PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
      int* ranges = nullptr;
      int count = 0;
      pango_layout_line_get_x_ranges(line, startByte, endByte, &ranges, &count);
      for (int r = 0; r < count; ++r) {
        const double left = double(ranges[2 * r]) / PANGO_SCALE;
        const double right = double(ranges[2 * r + 1]) / PANGO_SCALE;
        if (right > left) cairo_rectangle(cr, x + left, y - ascent, right - left, ascent + descent);
      }
      g_free(ranges);
    }
    ++i;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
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
