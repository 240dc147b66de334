// The text engine of text boxes: RTF read into paragraphs, laid out with
// pango at the box's width (line widths, indents, line and empty-line
// advances, the 9-point floor, font fallback, alignment), rendered into a
// picture drawn scaled and clipped, searched by UTF-16 offsets and
// highlighted, with pixels read back where the drawing is what counts.
#include "viewer/markup/RtfConverter.h"

#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Port.h"
#include "tests/support/FnThread.h"
#include "tests/support/SearchRuleCases.h"
#include "tests/support/Wait.h"
#include "viewer/core/Image.h"
#include "viewer/markup/RtfParser.h"
#include "viewer/markup/SearchAnnoItem.h"

namespace {

Rect R(int top, int left, int bottom, int right) {
  return Rect{short(top), short(left), short(bottom), short(right)};
}

std::unique_ptr<RtfConverter> Convert(const std::string& rtf, Rect box = R(0, 0, 600, 300)) {
  auto c = std::make_unique<RtfConverter>();
  c->setBound(box);
  RtfParser parser;
  parser.parse(CFAString(rtf.c_str()), 0, c.get());
  return c;
}

// Logical extents of each line of a laid-out paragraph, in whole pixels of
// its piece's layout (the alignment's offset included).
std::vector<PangoRectangle> Lines(const _RtfParserStruct& p) {
  std::vector<PangoRectangle> out;
  for (const RtfLayoutPiece& piece : p.pieces) {
    PangoLayoutIter* iter = pango_layout_get_iter(piece.text);
    for (int i = 0; i < piece.lines; ++i) {
      PangoRectangle logical;
      pango_layout_iter_get_line_extents(iter, nullptr, &logical);
      pango_extents_to_pixels(&logical, nullptr);
      out.push_back(logical);
      pango_layout_iter_next_line(iter);
    }
    pango_layout_iter_free(iter);
  }
  return out;
}

// The picture drawn unscaled over white into an image of its size.
struct Drawn {
  std::unique_ptr<CImage> image;
  int width, height;
  Drawn(RtfPicture picture, int w, int h, Rect into = R(0, 0, 0, 0)) : width(w), height(h) {
    image = std::make_unique<CImage>(short(w), short(h), 0);
    cairo_t* cr = image->GetMacGWorld()->Cairo();
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    if (into.right == 0) into = R(0, 0, h, w);
    RtfConverter::DrawAnnotate(image->GetMacGWorld(), picture, into);
    cairo_surface_flush(image->GetMacGWorld()->surface);
  }
  std::uint32_t At(int x, int y) const {
    return reinterpret_cast<const std::uint32_t*>(image->ScanLine(y))[x] & 0xFFFFFF;
  }
  // A pixel clearly darker than white (text ink).
  bool Ink(int x, int y) const {
    const std::uint32_t p = At(x, y);
    return (p >> 16 & 0xFF) < 160 && (p >> 8 & 0xFF) < 160 && (p & 0xFF) < 160;
  }
  // Bounds of the ink (or of pixels that differ from white): left, top,
  // right, bottom inclusive; left -1 when there is none.
  Rect Box(bool anyColour = false) const {
    int l = width, t = height, r = -1, b = -1;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (anyColour ? At(x, y) != 0xFFFFFF : Ink(x, y)) {
          l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
        }
    if (r < 0) return R(0, -1, 0, -1);
    return R(t, l, b, r);
  }
};

std::string Words(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i % 3 ? "lorem " : "ipsumdolor ");
  return s;
}

TEST(RtfConverter, BreaksLinesWithinTheBoxAndIndentsBullets) {
  // Plain, then bulleted (the bullet flag from a paragraph-numbering group).
  auto c = Convert("{\\rtf1 " + Words(60) + "\\par {\\pn\\pntxtb1}" + Words(60) + "}");
  ASSERT_EQ(c->GetParagraphs().size(), 2u);
  const _RtfParserStruct& plain = *c->GetParagraphs()[0];
  const _RtfParserStruct& bulleted = *c->GetParagraphs()[1];
  EXPECT_FALSE(plain.hasBullet);
  ASSERT_TRUE(bulleted.hasBullet);
  const int bullet = c->GetBulletWidth(&bulleted);
  EXPECT_GT(bullet, 3);
  for (const auto* p : {&plain, &bulleted}) {
    const int limit = 294 - (p->hasBullet ? bullet : 0);
    const auto lines = Lines(*p);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(p->lineCount(), lines.size());
    EXPECT_EQ(p->lineEnds.back(), p->charCount());
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_LE(lines[i].x + lines[i].width, limit) << "line " << i;
      // Words of at most 11 letters: a full line leaves less than that free.
      if (i + 1 < lines.size()) {
        EXPECT_GT(lines[i].width, limit - 90) << "line " << i;
      }
    }
  }
  // Rendered: the plain text starts 3 pixels in, the bulleted text a bullet
  // width further right (the bullet itself at 3).
  RtfPicture picture = nullptr;
  c->GeneratePicture(&picture);
  Drawn d(picture, 300, 600);
  const int plainBottom = plain.originY + plain.lineHeights[0] + 2;
  int plainLeft = 300, bulletedLeft = 300, bulletLeft = 300;
  const int bulletTop = int(bulleted.originY);
  for (int y = 0; y < plainBottom; ++y)
    for (int x = 0; x < 300; ++x)
      if (d.Ink(x, y)) plainLeft = std::min(plainLeft, x);
  // The second line of the bulleted paragraph has no bullet beside it.
  const int secondTop = bulletTop + bulleted.lineHeights[0] + 3;
  for (int y = secondTop; y < secondTop + bulleted.lineHeights[1] - 3; ++y)
    for (int x = 0; x < 300; ++x)
      if (d.Ink(x, y)) bulletedLeft = std::min(bulletedLeft, x);
  for (int y = bulletTop; y < bulletTop + bulleted.lineHeights[0]; ++y)
    for (int x = 0; x < 300; ++x)
      if (d.Ink(x, y)) bulletLeft = std::min(bulletLeft, x);
  EXPECT_NEAR(plainLeft, 3, 2);
  EXPECT_NEAR(bulletLeft, 3, 3);
  EXPECT_NEAR(bulletedLeft, 3 + bullet, 2);
  RtfConverter::ReleasePicture(&picture);
  EXPECT_EQ(picture, nullptr);
}

TEST(RtfConverter, AdvancesByLineHeightsAndAnEmptyLine) {
  auto c = Convert("{\\rtf1 First\\par\\par Third}", R(10, 20, 600, 320));
  ASSERT_EQ(c->GetParagraphs().size(), 2u);
  const _RtfParserStruct& first = *c->GetParagraphs()[0];
  const _RtfParserStruct& third = *c->GetParagraphs()[1];
  EXPECT_EQ(first.originY, 10);
  EXPECT_EQ(first.originX, 23);
  ASSERT_EQ(first.lineCount(), 1u);
  // A line is its rounded ascent and descent plus 2.
  const auto lines = Lines(first);
  const int baseline = PANGO_PIXELS(pango_layout_get_baseline(first.pieces[0].text));
  EXPECT_NEAR(first.lineHeights[0], baseline + (lines[0].height - baseline) + 2, 1);
  // The empty middle paragraph moves the pen by exactly one empty line of
  // the 12-point default font: its ascent, descent and leading.
  PangoFontDescription* d = pango_font_description_from_string("DejaVu Sans 12px");
  PangoFontMetrics* m = pango_context_get_metrics(lt::gfx::TextContext(), d, nullptr);
  const int empty =
      PANGO_PIXELS(pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m) +
                   std::max(0, pango_font_metrics_get_height(m) - pango_font_metrics_get_ascent(m) -
                                   pango_font_metrics_get_descent(m)));
  pango_font_metrics_unref(m);
  pango_font_description_free(d);
  EXPECT_EQ(c->GetLineHeight(), empty);
  EXPECT_EQ(third.originY, first.originY + first.lineHeights[0] + empty);
  EXPECT_EQ(c->GetPenV(), third.originY + third.lineHeights[0]);
}

// A long word at a large size takes a line a letter, and pango's work on
// one layout grows with its lines times its text. Only the lines that begin
// inside the box are laid out: the work is the same for 6,000 letters as
// for 60,000, a few steps of a few lines.
TEST(RtfConverter, OnlyTheLinesThatBeginInsideTheBoxAreLaidOut) {
  for (const char* style : {"\\fs5000\\shad ", "\\fs200 ", "\\fs24 "}) {
    std::vector<RtfConverter::LayoutWork> work;
    for (int letters : {6000, 60000}) {
      SCOPED_TRACE(std::string(style) + std::to_string(letters));
      auto c = Convert(std::string("{\\rtf1 ") + style + std::string(size_t(letters), 'e') + "}",
                       R(0, 0, 400, 600));
      const _RtfParserStruct& p = *c->GetParagraphs()[0];
      ASSERT_EQ(p.charCount(), unsigned(letters));
      ASSERT_GE(p.lineCount(), 1u);
      int top = 0;
      for (size_t i = 0; i < p.lineCount(); ++i) {
        EXPECT_LT(top, 400) << "line " << i;
        top += p.lineHeights[i];
      }
      EXPECT_GE(top, 400);
      EXPECT_EQ(c->GetPenV(), top);
      EXPECT_EQ(p.lineEnds.back(), p.laidUnits());
      EXPECT_EQ(p.utf8.size() + 1, p.utf16Of.size());
      work.push_back(c->GetLayoutWork());
      EXPECT_LE(work.back().lines, 4 * (p.lineCount() + 2 * RtfConverter::kLinesPerStep));
      // The picture draws what was laid out.
      RtfPicture picture = nullptr;
      c->GeneratePicture(&picture);
      EXPECT_NE(picture, nullptr);
      RtfConverter::ReleasePicture(&picture);
    }
    EXPECT_EQ(work[0].units, work[1].units) << style;
    EXPECT_EQ(work[0].lines, work[1].lines) << style;
  }
}

// Laid out in steps, a paragraph breaks where one layout of all its text
// breaks, its runs' fonts in place; a hit across two steps' lines is
// highlighted on both.
TEST(RtfConverter, StepsBreakTheLinesOfOneLayout) {
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 150; ++i) rtf += "lorem {\\b ipsum} dolorsitamet ";
  auto c = Convert(rtf + "}", R(0, 0, 2000, 300));
  const _RtfParserStruct& p = *c->GetParagraphs()[0];
  ASSERT_GT(p.pieces.size(), 3u);
  ASSERT_EQ(p.laidUnits(), p.charCount());

  PangoLayout* whole = pango_layout_new(lt::gfx::TextContext());
  PangoFontDescription* d = pango_font_description_from_string("DejaVu Sans 12px");
  pango_layout_set_font_description(whole, d);
  pango_font_description_free(d);
  pango_layout_set_width(whole, 294 * PANGO_SCALE);
  pango_layout_set_wrap(whole, PANGO_WRAP_WORD_CHAR);
  pango_layout_set_text(whole, p.utf8.data(), int(p.utf8.size()));
  PangoAttrList* bold = pango_attr_list_new();
  for (size_t at = p.utf8.find("ipsum"); at != std::string::npos;
       at = p.utf8.find("ipsum", at + 1)) {
    PangoAttribute* a = pango_attr_weight_new(PANGO_WEIGHT_BOLD);
    a->start_index = guint(at);
    a->end_index = guint(at + 5);
    pango_attr_list_insert(bold, a);
  }
  pango_layout_set_attributes(whole, bold);
  pango_attr_list_unref(bold);
  std::vector<unsigned> ends;
  for (int i = 1; i < pango_layout_get_line_count(whole); ++i)
    ends.push_back(
        unsigned(p.utf16Of[size_t(pango_layout_get_line_readonly(whole, i)->start_index)]));
  ends.push_back(p.charCount());
  g_object_unref(whole);
  EXPECT_EQ(p.lineEnds, ends);

  // The first line of the second piece and the one before it.
  const int next = p.pieces[0].lines;
  const int start = int(p.pieces[1].start) - 4, end = int(p.pieces[1].start) + 3;
  RtfPicture picture = nullptr;
  ASSERT_TRUE(c->GenerateHighlightPicture(&picture, 0, start, end));
  Drawn h(picture, 300, 2000);
  RtfConverter::ReleasePicture(&picture);
  int before = 0;
  for (int i = 0; i < next - 1; ++i) before += p.lineHeights[size_t(i)];
  auto marked = [&](int y) {
    int l = -1, r = -1;
    for (int x = 0; x < 300; ++x)
      if (h.At(x, y) != 0xFFFFFF) {
        if (l < 0) l = x;
        r = x;
      }
    return std::make_pair(l, r);
  };
  const auto tail = marked(before + p.lineHeights[size_t(next - 1)] / 2);
  const auto head =
      marked(before + p.lineHeights[size_t(next - 1)] + p.lineHeights[size_t(next)] / 2);
  EXPECT_GT(tail.first, 200) << "the end of the piece's last line";
  EXPECT_GE(head.first, 0) << "the start of the next piece's first line";
  EXPECT_LT(head.second, 60);
}

// On a thread of its own, as a page's loading thread lays its boxes out,
// the layout lets the other threads run (the window's among them) between
// its steps.
TEST(RtfConverter, ALoadingThreadLetsOthersRunBetweenSteps) {
  const std::string rtf = "{\\rtf1 " + Words(1500) + "}";
  std::unique_ptr<RtfConverter> c;
  lt::test::FnThread loader([&] { c = Convert(rtf, R(0, 0, 2000, 300)); });
  loader.Resume();
  unsigned long long turns = 0;
  ASSERT_TRUE(lt::test::WaitUntil([&] { return loader.IsDone(); }, lt::test::kWaitDeadline,
                                  [&] {
                                    ++turns;
                                    LThread::Yield();
                                  }));
  ASSERT_TRUE(c);
  EXPECT_GT(c->GetLayoutWork().steps, 5u);
  EXPECT_GE(turns, c->GetLayoutWork().steps);
}

TEST(RtfConverter, DrawsSmallSizesAtNinePointsAndUnknownFontsInTheDefault) {
  auto small = Convert("{\\rtf1\\fs12 Hello}");   // 6 points
  auto nine = Convert("{\\rtf1\\fs18 Hello}");    // 9 points
  auto twelve = Convert("{\\rtf1\\fs24 Hello}");  // 12 points
  EXPECT_EQ(small->GetParagraphs()[0]->runStyles[0].size, 9);
  EXPECT_EQ(Lines(*small->GetParagraphs()[0])[0].width, Lines(*nine->GetParagraphs()[0])[0].width);
  EXPECT_EQ(small->GetParagraphs()[0]->lineHeights, nine->GetParagraphs()[0]->lineHeights);
  EXPECT_LT(Lines(*nine->GetParagraphs()[0])[0].width, Lines(*twelve->GetParagraphs()[0])[0].width);

  struct Case {
    const char* font;
    const char* family;
  } cases[] = {{"NoSuchFontAnywhere", "DejaVu Sans"},
               {"System", "DejaVu Sans"},
               {"dejavu serif", "DejaVu Serif"}};
  for (const Case& k : cases) {
    auto c = Convert(std::string("{\\rtf1{\\fonttbl\\f0 ") + k.font + ";}\\f0 Hello}");
    ASSERT_EQ(c->GetParagraphs().size(), 1u) << k.font;
    EXPECT_EQ(c->GetParagraphs()[0]->runStyles[0].family, k.family) << k.font;
  }
  // The default font measures like the fallback of an unknown one.
  auto unknown = Convert("{\\rtf1{\\fonttbl\\f0 NoSuchFontAnywhere;}\\f0 Hello}");
  EXPECT_EQ(Lines(*unknown->GetParagraphs()[0])[0].width,
            Lines(*twelve->GetParagraphs()[0])[0].width);
}

TEST(RtfConverter, AlignsLeftRightCentreAndJustified) {
  // Long words leave ragged lines.
  std::string text;
  for (int i = 0; i < 6; ++i) text += "incomprehensibilities are rare ";
  auto left = Convert("{\\rtf1 " + text + "}");
  const auto leftLines = Lines(*left->GetParagraphs()[0]);
  struct Case {
    const char* word;
    int alignment;
  } cases[] = {{"", 1}, {"\\ql", 1}, {"\\qr", 2}, {"\\qc", 3}, {"\\qj", 4}};
  for (const Case& k : cases) {
    auto c = Convert(std::string("{\\rtf1") + k.word + " " + text + "}");
    const _RtfParserStruct& p = *c->GetParagraphs()[0];
    EXPECT_EQ(p.alignment, k.alignment) << k.word;
    const auto lines = Lines(p);
    ASSERT_GE(lines.size(), 2u);
    const PangoRectangle& last = lines.back();
    switch (k.alignment) {
      case 1:
        EXPECT_EQ(last.x, 0) << k.word;
        break;
      case 2:
        EXPECT_NEAR(last.x + last.width, 294, 1) << k.word;
        break;
      case 3:
        EXPECT_NEAR(last.x + last.width / 2.0, 147, 1) << k.word;
        break;
      case 4:
        // Full lines are stretched to the width; the last is left as it is.
        for (size_t i = 0; i + 1 < lines.size(); ++i) EXPECT_NEAR(lines[i].width, 294, 1) << i;
        EXPECT_TRUE(std::any_of(leftLines.begin(), leftLines.end() - 1,
                                [](const PangoRectangle& r) { return r.width < 285; }));
        EXPECT_EQ(last.x, 0) << k.word;
        EXPECT_EQ(last.width, leftLines.back().width) << k.word;
        break;
    }
  }
}

TEST(RtfConverter, RendersColoursShadowsAndScalesIntoItsRectangle) {
  // A 200 x 100 box: red text on the first line, then lines enough to run
  // below the box's bottom.
  auto c = Convert(
      "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\cf1\\fs48 RED\\cf0\\par " + Words(80) + "}",
      R(50, 40, 150, 240));
  RtfPicture picture = nullptr;
  c->GeneratePicture(&picture);
  ASSERT_NE(picture, nullptr);
  cairo_rectangle_t extents{};
  ASSERT_TRUE(cairo_recording_surface_get_extents(picture, &extents));
  EXPECT_EQ(extents.width, 200);
  EXPECT_EQ(extents.height, 100);

  // Drawn at half size into (10, 20) .. (60, 120) of a larger image: all
  // drawing stays inside, the red text in its top rows.
  Drawn d(picture, 200, 120, R(10, 20, 60, 120));
  const Rect any = d.Box(true);
  EXPECT_GE(any.left, 20);
  EXPECT_GE(any.top, 10);
  EXPECT_LE(any.right, 119);
  EXPECT_LE(any.bottom, 59);
  EXPECT_GT(any.bottom, 50) << "the text fills the box down to its bottom";
  int red = 0;
  for (int y = 10; y < 30; ++y)
    for (int x = 20; x < 120; ++x) {
      const std::uint32_t p = d.At(x, y);
      if ((p >> 16) > 200 && (p >> 8 & 0xFF) < 80 && (p & 0xFF) < 80) ++red;
    }
  EXPECT_GT(red, 20);
  RtfConverter::ReleasePicture(&picture);

  // A shadowed run leaves a grey copy one pixel right and below.
  auto plain = Convert("{\\rtf1\\fs40 I}");
  auto shadow = Convert("{\\rtf1\\fs40\\shad I}");
  RtfPicture a = nullptr, b = nullptr;
  plain->GeneratePicture(&a);
  shadow->GeneratePicture(&b);
  Drawn da(a, 300, 80), db(b, 300, 80);
  const Rect ia = da.Box(true), ib = db.Box(true);
  EXPECT_EQ(ib.left, ia.left);
  EXPECT_EQ(ib.right, ia.right + 1);
  EXPECT_EQ(ib.bottom, ia.bottom + 1);
  RtfConverter::ReleasePicture(&a);
  RtfConverter::ReleasePicture(&b);
}

TEST(RtfConverter, SearchGivesOneRecordPerParagraphWithUtf16Offsets) {
  // U+1F600 before the second paragraph's hit: two UTF-16 units.
  auto c = Convert("{\\rtf1 a cat and a cat\\par \\u-10179?\\u-8704? Cat\\par no hit}");
  ASSERT_EQ(c->GetParagraphs().size(), 3u);
  CObList results;
  CFAString cat("cat");
  c->SearchText(nullptr, 2, nullptr, cat, false, false, results);
  ASSERT_EQ(results.GetCount(), 2);
  auto* a = dynamic_cast<CSearchAnnoItem*>(results.GetHead());
  auto* b = dynamic_cast<CSearchAnnoItem*>(results.GetTail());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->GetType(), kAnnoTypeText);
  EXPECT_EQ(a->GetAnnoIndex(), 2);
  EXPECT_EQ(a->GetParserIndex(), 0);
  EXPECT_EQ(b->GetParserIndex(), 1);
  ASSERT_EQ(a->GetCount(), 2);
  EXPECT_EQ(a->GetStartIndex(0), 2);
  EXPECT_EQ(a->GetEndIndex(0), 4);
  EXPECT_EQ(a->GetStartIndex(1), 12);
  EXPECT_EQ(a->GetEndIndex(1), 14);
  EXPECT_EQ(a->GetStringContained(1).GetUtf8(), "a cat and a cat");
  EXPECT_EQ(a->GetStartHighlightIndex(1), 12);
  ASSERT_EQ(b->GetCount(), 1);
  EXPECT_EQ(b->GetStartIndex(0), 3);
  EXPECT_EQ(b->GetEndIndex(0), 5);
  EXPECT_EQ(b->GetStartIndex(1), -1);
  // Match case finds only the first paragraph's hits.
  CObList exact;
  c->SearchText(nullptr, 1, nullptr, cat, true, false, exact);
  EXPECT_EQ(exact.GetCount(), 1);
  while (!results.IsEmpty()) delete results.RemoveHead();
  while (!exact.IsEmpty()) delete exact.RemoveHead();
}

// The text as RTF: every unit beyond ASCII as a \u escape.
std::string RtfText(const std::string& utf8) {
  std::string out;
  const std::u16string units = PPx::CFString::FromUtf8(utf8).GetUnits();
  for (char16_t unit : units) {
    if (unit < 0x80)
      out += char(unit);
    else
      out += "\\u" + std::to_string(int(std::int16_t(unit))) + "?";
  }
  return out;
}

TEST(RtfConverter, SearchFollowsTheOneMatchingRule) {
  std::string rtf = "{\\rtf1 ";
  for (size_t i = 0; i < lt::test::kRuleLines.size(); ++i)
    rtf += (i ? "\\line " : "") + RtfText(lt::test::kRuleLines[i]);
  auto c = Convert(rtf + "}");
  // A forced line break keeps one paragraph, laid out on its lines.
  ASSERT_EQ(c->GetParagraphs().size(), 1u);
  EXPECT_GE(Lines(*c->GetParagraphs()[0]).size(), lt::test::kRuleLines.size());
  for (const lt::test::RuleCase& k : lt::test::kRuleCases) {
    SCOPED_TRACE(k.query);
    CObList results;
    CFAString query(PPx::CFString::FromUtf8(k.query));
    c->SearchText(nullptr, 1, nullptr, query, k.matchCase, k.wholeWord, results);
    int hits = 0;
    for (POSITION pos = results.GetHeadPosition(); pos;)
      hits += dynamic_cast<CSearchAnnoItem*>(results.GetNext(pos))->GetCount();
    EXPECT_EQ(hits, k.hits);
    while (!results.IsEmpty()) delete results.RemoveHead();
  }
}

TEST(RtfConverter, AFoldedHitKeepsItsRangeOnTheOriginalText) {
  // "Straße" for "STRASSE": six units of the text for seven of the query.
  auto c = Convert("{\\rtf1 x " + RtfText("Straße") + " y}");
  CObList results;
  CFAString query("STRASSE");
  c->SearchText(nullptr, 1, nullptr, query, false, false, results);
  ASSERT_EQ(results.GetCount(), 1);
  auto* hit = dynamic_cast<CSearchAnnoItem*>(results.GetHead());
  ASSERT_EQ(hit->GetCount(), 1);
  EXPECT_EQ(hit->GetStartIndex(0), 2);
  EXPECT_EQ(hit->GetEndIndex(0), 7);
  EXPECT_EQ(hit->GetStringContained(0).GetUtf8(), "x Straße y");
  EXPECT_EQ(hit->GetStartHighlightIndex(0), 2);
  EXPECT_EQ(hit->GetEndHighlightIndex(0), 7);
  while (!results.IsEmpty()) delete results.RemoveHead();
}

// A forced line break is a line separator inside its paragraph; in the hit's
// context it reads as a space, and the hit keeps its place.
TEST(RtfConverter, AHitsContextShowsALineBreakAsASpace) {
  auto c = Convert("{\\rtf1 the blue\\line heron flew}");
  CObList results;
  CFAString query("heron");
  c->SearchText(nullptr, 1, nullptr, query, false, false, results);
  ASSERT_EQ(results.GetCount(), 1);
  auto* hit = dynamic_cast<CSearchAnnoItem*>(results.GetHead());
  ASSERT_EQ(hit->GetCount(), 1);
  EXPECT_EQ(hit->GetStringContained(0).GetUtf8(), "the blue heron flew");
  EXPECT_EQ(hit->GetStartHighlightIndex(0), 9);
  EXPECT_EQ(hit->GetEndHighlightIndex(0), 13);
  EXPECT_EQ(hit->GetStartIndex(0), 9);
  while (!results.IsEmpty()) delete results.RemoveHead();
}

TEST(RtfConverter, SearchPollsTheStopFlagOnEveryParagraphAndHit) {
  // A stop asked for before the search: nothing of the box is searched.
  std::string rtf = "{\\rtf1 ";
  for (int i = 0; i < 45; ++i) rtf += "word\\par ";
  auto c = Convert(rtf + "}", R(0, 0, 50, 300));
  CObList results;
  CFAString word("word");
  bool stop = true;
  c->SearchText(&stop, 1, nullptr, word, false, false, results);
  EXPECT_EQ(results.GetCount(), 0);
  stop = false;
  c->SearchText(&stop, 1, nullptr, word, false, false, results);
  EXPECT_EQ(results.GetCount(), 45);
  while (!results.IsEmpty()) delete results.RemoveHead();
}

TEST(RtfConverter, ALongParagraphKeepsEachHitsContext) {
  // One paragraph of 2500 hits.
  std::string words;
  for (int i = 0; i < 2500; ++i) words += i % 2 ? "Cat " : "cat ";
  words.pop_back();
  auto c = Convert("{\\rtf1 " + words + "}", R(0, 0, 50, 300));
  ASSERT_EQ(c->GetParagraphs().size(), 1u);
  CFAString cat("CAT");
  CObList results;
  bool stop = false;
  c->SearchText(&stop, 1, nullptr, cat, false, true, results);
  ASSERT_EQ(results.GetCount(), 1);
  auto* all = dynamic_cast<CSearchAnnoItem*>(results.GetHead());
  ASSERT_EQ(all->GetCount(), 2500);
  // Each context is the 55 units either side of its hit, in the text's own
  // case, cut with "..." except at the paragraph's ends.
  struct {
    int hit;
    std::string context;
    int start;
  } cases[] = {
      {0, words.substr(0, 3 + 55) + "...", 0},
      {1001, "..." + words.substr(4004 - 55, 55 + 3 + 55) + "...", 58},
      {2499, "..." + words.substr(9996 - 55), 58},
  };
  for (const auto& k : cases) {
    EXPECT_EQ(all->GetStartIndex(k.hit), 4 * k.hit) << k.hit;
    EXPECT_EQ(all->GetStringContained(k.hit).GetUtf8(), k.context) << k.hit;
    EXPECT_EQ(all->GetStartHighlightIndex(k.hit), k.start) << k.hit;
    EXPECT_EQ(all->GetEndHighlightIndex(k.hit), k.start + 2) << k.hit;
  }
  while (!results.IsEmpty()) delete results.RemoveHead();
}

TEST(RtfConverter, HighlightsTheHitsCharactersAcrossLines) {
  // The hit after a character outside the BMP: the highlight covers "cat"
  // and nothing else of the line.
  auto c = Convert("{\\rtf1 \\u-10179?\\u-8704? cat}");
  const _RtfParserStruct& p = *c->GetParagraphs()[0];
  RtfPicture picture = nullptr;
  ASSERT_TRUE(c->GenerateHighlightPicture(&picture, 0, 3, 5));
  Drawn d(picture, 300, 600);
  const Rect marked = d.Box(true);
  RtfConverter::ReleasePicture(&picture);
  PangoLayout* probe = pango_layout_copy(p.pieces[0].text);
  pango_layout_set_text(probe, "cat", -1);
  pango_layout_set_attributes(probe, nullptr);
  PangoRectangle catRect;
  pango_layout_get_pixel_extents(probe, nullptr, &catRect);
  g_object_unref(probe);
  const PangoRectangle line = Lines(p)[0];
  EXPECT_NEAR(marked.right + 1, 3 + line.x + line.width, 1);
  EXPECT_NEAR(marked.right + 1 - marked.left, catRect.width, 2);
  EXPECT_NEAR(marked.bottom + 1 - marked.top, p.lineHeights[0] - 2, 1);

  // A hit from the middle of the first line into the third: three bands,
  // the middle one the whole line.
  auto many = Convert("{\\rtf1 " + Words(40) + "}");
  const _RtfParserStruct& q = *many->GetParagraphs()[0];
  ASSERT_GE(q.lineCount(), 4u);
  const int start = int(q.lineEnds[0]) - 5, end = int(q.lineEnds[1]) + 5;
  ASSERT_TRUE(many->GenerateHighlightPicture(&picture, 0, start, end));
  Drawn h(picture, 300, 600);
  RtfConverter::ReleasePicture(&picture);
  auto rowSpan = [&](int y) {
    int l = -1, r = -1;
    for (int x = 0; x < 300; ++x)
      if (h.At(x, y) != 0xFFFFFF) {
        if (l < 0) l = x;
        r = x;
      }
    return std::make_pair(l, r);
  };
  const int y0 = q.lineHeights[0] / 2, y1 = q.lineHeights[0] + q.lineHeights[1] / 2;
  const int y2 = q.lineHeights[0] + q.lineHeights[1] + q.lineHeights[2] / 2;
  const int y3 = y2 + q.lineHeights[2];
  EXPECT_GT(rowSpan(y0).first, 150) << "the first line's tail";
  EXPECT_LE(rowSpan(y1).first, 4) << "the middle line whole";
  EXPECT_GT(rowSpan(y1).second, 250);
  EXPECT_LE(rowSpan(y2).first, 4) << "the last line's head";
  EXPECT_LT(rowSpan(y2).second, 100);
  EXPECT_EQ(rowSpan(y3).first, -1) << "nothing after the hit";
  EXPECT_FALSE(many->GenerateHighlightPicture(&picture, 1, 0, 1)) << "no such paragraph";
  EXPECT_FALSE(many->GenerateHighlightPicture(&picture, 0, 5, 4));
}

TEST(RtfConverter, ANulCharacterHidesNothingAndHitsStayInPlace) {
  // U+0000 from a Unicode word and from an escape: the rest of the
  // paragraph is drawn as if they were not there, and a hit after them is
  // found and highlighted where it is drawn.
  auto plain = Convert("{\\rtf1 onetwothree cat}");
  for (const char* rtf :
       {"{\\rtf1 one\\u0?two\\'00three cat}", "{\\rtf1 \\u0?one\\u0?two\\u0?three cat}"}) {
    auto c = Convert(rtf);
    ASSERT_EQ(c->GetParagraphs().size(), 1u) << rtf;
    RtfPicture picture = nullptr, expected = nullptr;
    c->GeneratePicture(&picture);
    plain->GeneratePicture(&expected);
    const Rect drawn = Drawn(picture, 300, 100).Box();
    const Rect whole = Drawn(expected, 300, 100).Box();
    RtfConverter::ReleasePicture(&picture);
    RtfConverter::ReleasePicture(&expected);
    EXPECT_EQ(drawn.right, whole.right) << rtf;
    EXPECT_EQ(drawn.left, whole.left) << rtf;

    CObList results;
    CFAString cat("cat");
    c->SearchText(nullptr, 1, nullptr, cat, false, false, results);
    ASSERT_EQ(results.GetCount(), 1) << rtf;
    auto* hit = dynamic_cast<CSearchAnnoItem*>(results.GetHead());
    const int start = hit->GetStartIndex(0), end = hit->GetEndIndex(0);
    while (!results.IsEmpty()) delete results.RemoveHead();
    RtfPicture marks = nullptr, wanted = nullptr;
    ASSERT_TRUE(c->GenerateHighlightPicture(&marks, 0, start, end)) << rtf;
    ASSERT_TRUE(plain->GenerateHighlightPicture(&wanted, 0, 12, 14));
    const Rect marked = Drawn(marks, 300, 100).Box(true);
    const Rect cats = Drawn(wanted, 300, 100).Box(true);
    RtfConverter::ReleasePicture(&marks);
    RtfConverter::ReleasePicture(&wanted);
    EXPECT_GE(marked.left, 0) << rtf;
    EXPECT_EQ(marked.left, cats.left) << rtf;
    EXPECT_EQ(marked.right, cats.right) << rtf;
  }
}

TEST(RtfConverter, LongParagraphsAreNeitherSearchedNorHighlighted) {
  for (int units : {65535, 65536}) {
    const std::string rtf = "{\\rtf1 cat" + std::string(size_t(units - 3), 'x') + "}";
    auto c = Convert(rtf, R(0, 0, 40, 300));
    ASSERT_EQ(c->GetParagraphs()[0]->charCount(), unsigned(units));
    CObList results;
    CFAString cat("cat");
    c->SearchText(nullptr, 1, nullptr, cat, false, false, results);
    RtfPicture picture = nullptr;
    const bool highlighted = c->GenerateHighlightPicture(&picture, 0, 0, 2);
    EXPECT_EQ(results.GetCount(), units == 65535 ? 1 : 0) << units;
    EXPECT_EQ(highlighted, units == 65535) << units;
    RtfConverter::ReleasePicture(&picture);
    while (!results.IsEmpty()) delete results.RemoveHead();
  }
}

TEST(RtfConverter, KeepsEveryParagraphOfARunAndTheLastOne) {
  // Marks from escaped bytes inside one run, and a last paragraph whose
  // text was flushed before the end of the document.
  auto c = Convert("{\\rtf1\\ansi one\\'0d\\'0atwo {\\b three}}");
  ASSERT_EQ(c->GetParagraphs().size(), 2u);
  EXPECT_EQ(CFAString(c->GetParagraphs()[0]->chars).GetUtf8(), "one");
  EXPECT_EQ(CFAString(c->GetParagraphs()[1]->chars).GetUtf8(), "two three");
  EXPECT_EQ(c->GetParagraphs()[1]->runLengths, (std::vector<unsigned>{4, 5}));
  EXPECT_TRUE(c->GetParagraphs()[1]->runStyles[1].bold);
  for (const auto& p : c->GetParagraphs()) {
    EXPECT_TRUE(p->closed);
    EXPECT_FALSE(p->pieces.empty());
  }
  // Nothing at all: no paragraph, an empty picture of the box's size.
  auto none = Convert("{\\rtf1}");
  EXPECT_TRUE(none->GetParagraphs().empty());
  RtfPicture picture = nullptr;
  none->GeneratePicture(&picture);
  Drawn d(picture, 300, 600);
  EXPECT_EQ(d.Box(true).left, -1);
  RtfConverter::ReleasePicture(&picture);
}

}  // namespace
