/*
 * Searches, cuts up and rebuilds text for the viewer, reads name:value lists, converts colours to
 * and from numbers, and names files under a base folder. Several public methods unwrap their
 * strings to UTF-16 units, run a file-local helper on them and wrap the result, so positions and
 * lengths count units. Attribute parsing chains these helpers: ReplaceUnits evens out the blanks,
 * SplitUnits or SegmentUnits cuts, and the pairs go into a map; the caller's text is rewritten on
 * the way. The only state kept between calls is the renderer pointer, which must be set before
 * getFlpImage can draw.
 */
#include "viewer/core/StringFunc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Encoding.h"
#include "platform/FileRead.h"
#include "viewer/core/TextMatch.h"

namespace {

using U16 = std::u16string;

PPx::CFString Str(U16 units) { return PPx::CFString(std::move(units)); }

// Units that end a line: line feed, vertical tab, form feed, carriage
// return, next line, and the line and paragraph separators.
bool IsLineBreak(char16_t unit) {
  return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

// First occurrence of pat in text at or after start; an empty needle is never found.
long FindFrom(const U16& text, const U16& pat, long start) {
  // A start at or past the end counts as not found, so callers may pass the position after a hit
  // without checking it. An empty separator therefore leaves a text in one piece.
  if (pat.empty() || start < 0 || static_cast<size_t>(start) >= text.size()) return -1;
  size_t p = text.find(pat, static_cast<size_t>(start));
  return p == U16::npos ? -1 : static_cast<long>(p);
}

char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? c + 32 : c; }

U16 LowerUnits(U16 s) {
  for (auto& c : s) c = AsciiLower(c);
  return s;
}

// Only spaces and tabs go. For a text of blanks alone b reaches e, the second loop does not run,
// and the result is "".
U16 StripBlanks(const U16& s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
  while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
  return s.substr(b, e - b);
}

// Leading decimal integer: blanks skipped, optional sign, digits; 0 when the
// text does not begin with a number. Saturates at the int range.
int ReadDecimal(const U16& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t' || s[i] == u'\n' || s[i] == u'\r')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
  long long v = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    v = v * 10 + (s[i] - u'0');
    // Clamping after each digit keeps v far from overflow however long the number is. The bound is
    // one above the largest int so that -2147483648 can still be read; a positive value is cut to
    // 2147483647 after the sign is applied.
    if (v > 2147483648LL) v = 2147483648LL;
  }
  if (neg) v = -v;
  if (v > 2147483647LL) v = 2147483647LL;
  return static_cast<int>(v);
}

// Appends the non-empty pieces of text between separators (scan resumes one
// unit after each separator's start).
void SplitUnits(const U16& text, const U16& sep, CStringList& pieces) {
  if (text.empty()) return;
  long start = 0;
  const long n = static_cast<long>(text.size());
  while (true) {
    long p = FindFrom(text, sep, start);
    if (p < 0) {
      if (start < n) pieces.AddTail(Str(text.substr(static_cast<size_t>(start))));
      return;
    }
    // Two separators in a row leave p equal to start, so no empty piece is added: "a,,b" gives "a"
    // and "b".
    if (p > start) pieces.AddTail(Str(text.substr(static_cast<size_t>(start), p - start)));
    start = p + 1;
    if (start >= n) return;
  }
}

// Replace-until-none-left: each search starts again from the beginning, so a
// replacement that forms a new occurrence with the text before it is caught
// ("xaab", "ab" by "bb" gives "xbbb"). The text before the hit holds no
// occurrence, so the search resumes len(old) - 1 units before it. A
// replacement that contains old would never end this way: each occurrence of
// the original text is then replaced once, left to right. A cap on the
// number of replacements bounds any other rule that keeps growing.
void ReplaceUnits(U16& text, const U16& old, const U16& rep) {
  if (old.empty()) return;
  // Skipping past each inserted rep is what ends this loop: replacing "a" by "aa" in "aba" gives
  // "aabaa", and the new letters are not looked at again.
  if (rep.find(old) != U16::npos) {
    size_t p = 0;
    while ((p = text.find(old, p)) != U16::npos) {
      text.replace(p, old.size(), rep);
      p += rep.size();
    }
    return;
  }
  // The cap grows with the text, so a long text with many hits is not cut short early. Once it is
  // spent, the remaining occurrences stay as they are.
  size_t budget = 64 * (text.size() + 16);
  size_t from = 0;
  size_t p;
  while (budget-- > 0 && (p = text.find(old, from)) != U16::npos) {
    text.replace(p, old.size(), rep);
    // In "xaab" the hit at 2 gives "xabb" and a search from 1, which finds the "ab" just formed.
    // The comparison comes first because the subtraction is unsigned and would wrap for a hit near
    // the beginning.
    from = p >= old.size() - 1 ? p - (old.size() - 1) : 0;
  }
}

// Cuts text into "name:value" segments whose values may hold blanks. A segment ends at the last
// blank before the next colon, since the word touching that colon is the next name: "a:b c d:e"
// gives "a:b c" and "d:e". A tail without a colon is dropped.
void SegmentUnits(const U16& text, CStringList& segments) {
  const long n = static_cast<long>(text.size());
  long start = 0;
  const U16 colon = u":";
  while (start < n) {
    long c1 = FindFrom(text, colon, start);
    if (c1 < 0) return;
    long c2 = FindFrom(text, colon, c1 + 1);
    long end;
    if (c2 >= 0) {
      long blank = -1;
      for (long i = c2 - 1; i >= 0; --i) {
        if (text[static_cast<size_t>(i)] == u' ') {
          blank = i;
          break;
        }
      }
      // With no blank between the two colons the segment stops right after the first one, so
      // "a:b:c" gives "a:" and "b:c". This also puts end beyond start, which keeps the loop
      // advancing.
      end = blank < c1 ? c1 + 1 : blank;
    } else {
      end = n;
    }
    if (end > start) segments.AddTail(Str(text.substr(static_cast<size_t>(start), end - start)));
    start = (end < n && text[static_cast<size_t>(end)] == u' ') ? end + 1 : end;
  }
}

// Joins from pos to the end of the list, so a caller that has already taken the first item gets
// only the rest.
U16 JoinUnits(CStringList& list, POSITION pos, const U16& sep) {
  U16 out;
  bool first = true;
  while (pos) {
    const PPx::CFString& s = list.GetNext(pos);
    if (!first) out += sep;
    out += s.GetUnits();
    first = false;
  }
  return out;
}

}  // namespace

// Bit 1 of options ignores the case of A to Z; other bits have no effect. Lowering works unit for
// unit, so the index found also fits the original text.
int StringFunc::Find(PPx::CFString text, PPx::CFString pattern, unsigned long options) {
  if (text.IsEmpty()) return -1;
  if (options & 1)
    return static_cast<int>(
        FindFrom(LowerUnits(text.GetUnits()), LowerUnits(pattern.GetUnits()), 0));
  return static_cast<int>(FindFrom(text.GetUnits(), pattern.GetUnits(), 0));
}

namespace {
// Null until SetFlpImageRenderer is called; until then getFlpImage leaves the image untouched and
// reports nothing.
StringFunc::FlpImageRenderer g_flpRenderer = nullptr;
}

void StringFunc::SetFlpImageRenderer(FlpImageRenderer renderer) { g_flpRenderer = renderer; }

void StringFunc::getFlpImage(IContent* content, CObject* flipdoc, int colour, CImage* image) {
  if (g_flpRenderer) g_flpRenderer(content, flipdoc, colour, image);
}

// Reads rgb as 0xRRGGBB and moves each byte to the high half of a 16-bit channel: 0x80 becomes
// 0x8000 and 0xFF becomes 0xFF00, not 0xFFFF. ColortoInt takes the high bytes back, so a 24-bit
// value survives the round trip.
RGBColor StringFunc::InttoColor(int rgb) {
  RGBColor c;
  c.red = static_cast<unsigned short>(((rgb >> 16) & 0xFF) * 256);
  c.green = static_cast<unsigned short>(((rgb >> 8) & 0xFF) * 256);
  c.blue = static_cast<unsigned short>((rgb & 0xFF) * 256);
  return c;
}

int StringFunc::ColortoInt(RGBColor c) {
  return ((c.red >> 8) << 16) | ((c.green >> 8) << 8) | (c.blue >> 8);
}

PPx::CFString StringFunc::GetStringFromColor(RGBColor color) { return IntToStr(ColortoInt(color)); }

// "#" puts red first, while "$" and plain decimal numbers put red in the lowest byte: "#FF0000",
// "$0000FF" and "255" all give the same red. More than six digits or a non-hex digit gives white,
// but a text that is not a number at all reads as 0, which is black.
RGBColor StringFunc::GetColorFromString(PPx::CFString text) {
  const RGBColor white{65535, 65535, 65535};
  U16 s = StripBlanks(text.GetUnits());
  if (!s.empty() && (s[0] == u'#' || s[0] == u'$')) {
    if (s.size() > 7) return white;
    U16 rest = s.substr(1);
    CFAString hex(Str(rest));
    if (!hex.IsHexNumber()) return white;
    int value = GetHexValue(hex);
    return s[0] == u'#' ? RGBIntToRGBColor(value) : BGRIntToRGBColor(value);
  }
  return BGRIntToRGBColor(ReadDecimal(s));
}

// A character that is no hex digit still takes a place, as zero: "1G" gives 16. Callers that must
// refuse such text test IsHexNumber first, as GetColorFromString does. The sum is unsigned, so
// beyond eight digits only the last eight count.
int StringFunc::GetHexValue(CFAString text) {
  std::uint32_t value = 0;
  for (char16_t unit : text.GetUnits()) {
    unsigned c = static_cast<unsigned char>(unit & 0xFF);
    if (c >= 'A' && c <= 'Z') c += 32;
    value *= 16;
    if (c >= '0' && c <= '9')
      value += c - '0';
    else if (c >= 'a' && c <= 'f')
      value += c - 'a' + 10;
  }
  return static_cast<int>(value);
}

CFAString StringFunc::IntToStr(int value) {
  return CFAString(PPx::CFString(std::to_string(value).c_str()));
}

bool StringFunc::IsAlphaNumeric(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Looks only at the first case-sensitive hit at or after start. With wholeWord set, a hit inside a
// longer word returns -2 instead of moving on to a later one, which lets callers tell it from -1,
// no hit at all.
int StringFunc::FindWholeWord(CFAString& text, CFAString& word, int start, bool wholeWord) {
  const U16& t = text.GetUnits();
  for (const lt::search::Match& m : lt::search::Matcher(word.GetUnits(), true, false).FindAll(t)) {
    if (m.start < start) continue;
    return wholeWord && !lt::search::Matcher::IsWholeWord(t, m) ? -2 : m.start;
  }
  return -1;
}

// On entry position is the earliest start accepted; on return it is the hit's start in text, or
// -1. hitStart and hitEnd count within the returned excerpt instead, and keep their old values
// when nothing is found. To step to the next hit, pass a position beyond the last one. A context
// below 1 finds nothing.
CFAString StringFunc::GetStringContained(CFAString text, CFAString word, int& position,
                                         int& hitStart, int& hitEnd, bool caseSensitive,
                                         bool wholeWord, int context) {
  const U16& t = text.GetUnits();
  if (position >= 0 && context >= 1) {
    const lt::search::Matcher matcher(word.GetUnits(), caseSensitive, wholeWord);
    for (const lt::search::Match& m : matcher.FindAll(t)) {
      if (m.start < position) continue;
      position = m.start;
      return GetExcerpt(t, m.start, m.end, context, hitStart, hitEnd);
    }
  }
  position = -1;
  return CFAString();
}

// end is one past the hit, but hitEnd is the hit's last unit. For 20 units, a hit from 10 to 13
// and context 4, units 6 to 16 are copied between two "..."; the hit then begins at 4 + 3 = 7, so
// hitStart is 7 and hitEnd is 9.
CFAString StringFunc::GetExcerpt(const std::u16string& original, int start, int end, int context,
                                 int& hitStart, int& hitEnd) {
  const long n = static_cast<long>(original.size());
  if (start < 0 || end <= start || end > n || context < 0) {
    hitStart = hitEnd = -1;
    return CFAString();
  }
  // Only the window of context units on either side of the hit is copied.
  long s = start - context;
  if (s < 0) s = 0;
  long e = static_cast<long>(end) - 1 + context;
  if (e > n - 1) e = n - 1;
  U16 excerpt;
  excerpt.reserve(static_cast<size_t>(e - s + 7));
  long hs = start - s;
  if (s > 0) {
    excerpt = u"...";
    hs += 3;
  }
  const size_t copied = excerpt.size();
  excerpt.append(original, static_cast<size_t>(s), static_cast<size_t>(e - s + 1));
  // A line break inside the text (an RTF line break, a PDF line end) reads
  // as the space it stands for: the result list shows each hit on one line.
  // One unit for one, so that the hit keeps its place.
  for (size_t i = copied; i < excerpt.size(); ++i)
    if (IsLineBreak(excerpt[i])) excerpt[i] = u' ';
  if (e < n - 1) excerpt += u"...";
  hitStart = static_cast<int>(hs);
  hitEnd = static_cast<int>(hs + (end - start) - 1);
  return CFAString(Str(std::move(excerpt)));
}

// A range running past the end gives "" rather than a shortened piece: 3 units from 3 in "abcde"
// fail because 3 > 5 - 3. Comparing by subtraction avoids overflow in start + length.
PPx::CFString StringFunc::GetSubString(PPx::CFString text, long start, long length) {
  if (start < 0 || length <= 0 || start > text.GetLength() - length) return PPx::CFString();
  return Str(text.GetUnits().substr(static_cast<size_t>(start), static_cast<size_t>(length)));
}

void StringFunc::Replace(PPx::CFString& text, PPx::CFString old, PPx::CFString replacement) {
  U16 units = text.GetUnits();
  ReplaceUnits(units, old.GetUnits(), replacement.GetUnits());
  text = Str(std::move(units));
}

void StringFunc::SplitString(PPx::CFString& text, CStringList& pieces, PPx::CFString separator) {
  SplitUnits(text.GetUnits(), separator.GetUnits(), pieces);
}

void StringFunc::SegmentString(PPx::CFString& text, CStringList& segments) {
  SegmentUnits(text.GetUnits(), segments);
}

// Closing the gap before colons comes first, since SegmentUnits would otherwise take that blank as
// the segment's end. "Title :My Book Page :3" yields Title = "My Book" and Page = "3". The
// caller's text keeps the change, and a name with nothing after its colon is stored with an empty
// value.
void StringFunc::GetBookmarkContent(PPx::CFString& text, PPx::CFString& /*other*/,
                                    CObjMap<PPx::CFString*>& items) {
  Replace(text, PPx::CFString(" :"), PPx::CFString(":"));
  CStringList segments;
  SegmentUnits(text.GetUnits(), segments);
  POSITION pos = segments.GetHeadPosition();
  while (pos) {
    const U16& seg = segments.GetNext(pos).GetUnits();
    size_t c = seg.find(u':');
    if (c == U16::npos) continue;
    items.SetValue(Str(seg.substr(0, c)), new PPx::CFString(Str(seg.substr(c + 1))));
  }
}

// Collects name:value pairs whose values may hold blanks, and puts a first word without a colon
// into lead. "page Name: Big Book Size:3" gives lead "page", Name = "Big Book" and Size = "3".
// When the first word has a colon, lead keeps its old value.
void StringFunc::GetAttributes(PPx::CFString& text, PPx::CFString& lead,
                               CObjMap<PPx::CFString*>& items) {
  U16 units = text.GetUnits();
  // The order matters: tabs become blanks before runs of blanks shrink to one, so at most one
  // blank is left on either side of a colon for the last two steps to remove.
  ReplaceUnits(units, u"\t", u" ");
  ReplaceUnits(units, u"  ", u" ");
  ReplaceUnits(units, u": ", u":");
  ReplaceUnits(units, u" :", u":");
  text = Str(units);

  CStringList words;
  SplitUnits(units, u" ", words);
  // A pair is stored only when the next word with a colon arrives, so this end marker pushes out
  // the last real pair. The marker itself stays in pending and is not stored.
  words.AddTail(PPx::CFString("###:###"));

  U16 pending;
  int count = 0;
  POSITION pos = words.GetHeadPosition();
  while (pos) {
    U16 word = words.GetNext(pos).GetUnits();
    bool hasColon = word.find(u':') != U16::npos;
    if (count == 0 && !hasColon) {
      lead = Str(word);
    } else if (!hasColon) {
      pending += u" ";
      pending += word;
    } else {
      if (!pending.empty()) {
        CStringList pieces;
        SplitUnits(pending, u":", pieces);
        POSITION p = pieces.GetHeadPosition();
        if (p) {
          U16 name = pieces.GetNext(p).GetUnits();
          U16 value = JoinUnits(pieces, p, u":");
          if (!name.empty() && !value.empty())
            items.SetValue(Str(name), new PPx::CFString(Str(value)));
        }
      }
      pending = word;
    }
    ++count;
  }
}

// Parses the whole text on each call and leaves it with its blanks evened out. A missing name and
// a pair dropped for its empty value both give "".
PPx::CFString StringFunc::FindAttributeFromString(PPx::CFString& text, PPx::CFString& name) {
  PPx::CFString lead;
  CObjMap<PPx::CFString*> items;
  GetAttributes(text, lead, items);
  PPx::CFString* value = items.GetValue(name);
  return value ? *value : PPx::CFString();
}

// The buffer comes from malloc, so the caller must release it with free. A zero byte follows the
// data but is not counted in length. Empty text or failed allocation gives null and length 0.
unsigned char* StringFunc::CreateByteBufferForString(PPx::CFString text, int& length,
                                                     unsigned long encoding) {
  if (text.IsEmpty()) {
    length = 0;
    return nullptr;
  }
  std::string bytes;
  lt::text::Encode(text.View(), encoding, bytes, false);  // stops at the first lost character
  auto* buffer = static_cast<unsigned char*>(std::malloc(bytes.size() + 1));
  if (!buffer) {
    length = 0;
    return nullptr;
  }
  std::memcpy(buffer, bytes.data(), bytes.size());
  buffer[bytes.size()] = 0;
  length = static_cast<int>(bytes.size());
  return buffer;
}

// Takes four digits of year, two of month and two of day, so a part "07" gives 7. With any other
// length the three outputs keep their values; the ranges of month and day are not checked.
void StringFunc::DecodeDate(CFAString text, int& year, int& month, int& day) {
  const U16& s = text.GetUnits();
  if (s.size() != 8) return;
  year = ReadDecimal(s.substr(0, 4));
  month = ReadDecimal(s.substr(4, 2));
  day = ReadDecimal(s.substr(6, 2));
}

// Appends the file's lines without their line ends; a file that cannot be opened adds nothing.
// Blank lines are kept, but a line end at the very end of the file adds no extra one: "a", CR LF,
// LF, "b" gives "a", "" and "b".
void StringFunc::GetStringList(CFAString path, CStringList& lines) {
  if (!lt::io::IsRegularFile(path.GetUtf8())) return;
  std::ifstream in(path.GetUtf8(), std::ios::binary);
  if (!in) return;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  U16 text = lt::text::DecodeSystem(bytes);
  // Lines end at LF or CR; a CR LF pair ends one line.
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' || text[i] == u'\r') {
      lines.AddTail(Str(text.substr(start, i - start)));
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      start = i + 1;
    }
  }
  if (start < text.size()) lines.AddTail(Str(text.substr(start)));
}

// Here and in the file getters below, the name is joined on without a separator, so base must
// already end in "/". None of them checks that the file exists.
PPx::CFString StringFunc::GetSkinsDir(PPx::CFString base) {
  return base.AppendString(PPx::CFString("Skins/"));
}
PPx::CFString StringFunc::GetDefaultHelpFile(PPx::CFString base) {
  return base.AppendString(PPx::CFString("MacLT Help/Mac_LT.htm"));
}
PPx::CFString StringFunc::GetDefaultErrorImage(PPx::CFString base) {
  return base.AppendString(PPx::CFString("errorimage.bmp"));
}
PPx::CFString StringFunc::GetDefaultMusicImage(PPx::CFString base) {
  return base.AppendString(PPx::CFString("Midicon.bmp"));
}
PPx::CFString StringFunc::GetDefaultFlipSound(PPx::CFString base) {
  return base.AppendString(PPx::CFString("flipsnd.wav"));
}
PPx::CFString StringFunc::GetDefaultBackCover(PPx::CFString base) {
  return base.AppendString(PPx::CFString("BackCover.jpg"));
}
PPx::CFString StringFunc::GetDefaultFrontCover(PPx::CFString base) {
  return base.AppendString(PPx::CFString("FrontCover.jpg"));
}
PPx::CFString StringFunc::GetDefaultCentrefoldBg(PPx::CFString base) {
  return base.AppendString(PPx::CFString("CenterfoldPage.jpg"));
}
PPx::CFString StringFunc::GetDefaultRightPageBg(PPx::CFString base) {
  return base.AppendString(PPx::CFString("RightPage.jpg"));
}
PPx::CFString StringFunc::GetDefaultLeftPageBg(PPx::CFString base) {
  return base.AppendString(PPx::CFString("LeftPage.jpg"));
}
PPx::CFString StringFunc::GetDefaultBookBg(PPx::CFString base) {
  return base.AppendString(PPx::CFString("AlbumBackground.jpg"));
}

// Red sits in the lowest byte, the reverse of InttoColor: 255 gives pure red here and pure blue
// there. Bits above the 24th are ignored.
RGBColor BGRIntToRGBColor(int bgr) {
  RGBColor c;
  c.red = static_cast<unsigned short>((bgr & 0xFF) * 256);
  c.green = static_cast<unsigned short>(((bgr >> 8) & 0xFF) * 256);
  c.blue = static_cast<unsigned short>(((bgr >> 16) & 0xFF) * 256);
  return c;
}

// Besides converting, each call prints the value to standard output; InttoColor gives the same
// colour without printing.
RGBColor RGBIntToRGBColor(int rgb) {
  std::printf("rgb = %x\n", static_cast<unsigned>(rgb));
  return StringFunc::InttoColor(rgb);
}

PPx::CFString Lower(PPx::CFString& text) { return text; }
PPx::CFString Upper(PPx::CFString& text) { return text; }
