// Attribute lookups of markup pages. Every rule works on indexes into the
// text it is given, so each lookup costs time linear in the text (times the
// length of the name), whatever the text holds.
#include <climits>
#include <cmath>
#include <string_view>

#include "viewer/core/FlpUtil.h"

namespace {

using View = std::u16string_view;
constexpr size_t npos = View::npos;

// Maps one unit to one unit, so an index found while ignoring case is valid in the original text.
char16_t UpperUnit(char16_t u) { return (u >= u'a' && u <= u'z') ? char16_t(u - 32) : u; }

// First occurrence of needle at or after from, ignoring ASCII case.
size_t IFind(View hay, View needle, size_t from = 0) {
  // An empty name is never found, so the lookups return empty instead of matching at index 0, and
  // the loop in GetQuote cannot stand still.
  if (needle.empty() || needle.size() > hay.size()) return npos;
  const char16_t first = UpperUnit(needle[0]);
  for (size_t i = from; i + needle.size() <= hay.size(); ++i) {
    if (UpperUnit(hay[i]) != first) continue;
    size_t k = 1;
    while (k < needle.size() && UpperUnit(hay[i + k]) == UpperUnit(needle[k])) ++k;
    if (k == needle.size()) return i;
  }
  return npos;
}

// A line feed is not a blank, so Strip keeps those that LocatePostfix puts between joined lines.
bool Blank(char16_t u) { return u == u' ' || u == u'\t'; }

View Strip(View v) {
  size_t b = 0, e = v.size();
  while (b < e && Blank(v[b])) ++b;
  while (e > b && Blank(v[e - 1])) --e;
  return v.substr(b, e - b);
}

// Copies the units. The lookups take their texts by value, so a view into them must not outlive
// the call.
CFAString Str(View v) { return CFAString(std::u16string(v)); }

short Saturate(long long v) {
  if (v > SHRT_MAX) return SHRT_MAX;
  if (v < SHRT_MIN) return SHRT_MIN;
  return static_cast<short>(v);
}

}  // namespace

CFAString CFlpUtil::LocatePostfix(CStringList& lines, int& lineNo, POSITION& pos, CFAString& line,
                                  CFAString& postfix, bool join) {
  // An empty postfix matches no line, so all remaining lines are gathered and pos ends at 0.
  const View closing = postfix.View();
  std::u16string text(line.View());
  if (!closing.empty() && line.View().find(closing) != npos) return CFAString(std::move(text));
  while (pos) {
    const POSITION here = pos;
    const PPx::CFString& next = lines.GetNext(pos);
    ++lineNo;
    if (join && !text.empty()) text += u'\n';
    text += next.View();
    // The closing line is already part of the text and counted in lineNo when pos is set back to
    // it.
    if (!closing.empty() && next.View().find(closing) != npos) {
      pos = here;  // the closing line is examined again by the caller
      return CFAString(std::move(text));
    }
  }
  return CFAString(std::move(text));
}

// For WIDTH in <IMG WIDTH="50%" HEIGHT="20"> the rest starts at the equals sign; the value is cut
// to start after the first quote and then to end before the next one, giving 50%. The style form
// is reached only when no equals sign follows the name.
CFAString CFlpUtil::GetTag(CFAString name, CFAString text) {
  const View t = text.View();
  const size_t at = IFind(t, name.View());
  if (at == npos) return CFAString();
  const View rest = t.substr(at + name.View().size());
  const size_t eq = rest.find(u'=');
  if (eq != npos) {
    // After the "=", less the last character of the rest (a tag's ">").
    View value = rest.size() >= eq + 2 ? rest.substr(eq + 1, rest.size() - eq - 2) : View();
    const size_t q = value.find(u'"');
    if (q != npos) {
      // The size test keeps the unsigned length from wrapping when the quote is the last
      // character.
      value = value.size() >= q + 2 ? value.substr(q + 1, value.size() - q - 2) : View();
      const size_t q2 = value.find(u'"');
      if (q2 != npos) value = value.substr(0, q2);
    }
    return Str(Strip(value));
  }
  // Style form NAME: value, ended by ";", else "}", else a quote.
  size_t cut = rest.find(u';');
  // The order matters when several marks are present: in "LEFT: 20; TOP: 5}" the semicolon wins
  // and LEFT gives 20.
  if (cut == npos) cut = rest.find(u'}');
  if (cut == npos) cut = rest.find(u'"');
  std::u16string value(cut == npos ? rest : rest.substr(0, cut));
  // Only the first colon, the one after the name, is removed; later ones belong to the value.
  const size_t colon = value.find(u':');
  if (colon != npos) value.erase(colon, 1);
  if (cut != npos) {
    const size_t q = value.find(u'"');
    if (q != npos && IFind(View(value), u"src", q + 1) != npos) value.resize(q);
  }
  return Str(Strip(value));
}

CFAString CFlpUtil::GetURL(CFAString text, CFAString name) {
  const View t = text.View();
  const size_t at = IFind(t, name.View());
  if (at == npos || at == 0) return CFAString();
  // What stands between the name and the quote is not examined, so blanks around the equals sign
  // do no harm.
  const size_t q1 = t.find(u'"', at + name.View().size());
  if (q1 == npos) return CFAString();
  const size_t q2 = t.find(u'"', q1 + 1);
  if (q2 == npos) return CFAString();
  return Str(Strip(t.substr(q1 + 1, q2 - q1 - 1)));
}

CFAString CFlpUtil::GetQuote(CFAString name, CFAString text) {
  const View n = name.View();
  View t = text.View();
  for (;;) {
    if (t.empty()) return CFAString();
    const size_t at = IFind(t, n);
    if (at == npos || at == 0) return CFAString();
    // Each round drops at least the name from the front, so the loop ends. For SRC in <IMG SRC =
    // "a.gif"> the text left starts at the equals sign, and "a.gif" is returned with its quotes.
    t = Strip(t.substr(at + n.size()));
    if (!t.empty() && t[0] == u'=') {
      size_t i = 1;
      while (i < t.size() && Blank(t[i])) ++i;
      if (i < t.size() && t[i] == u'"') {
        const size_t close = t.find(u'"', i + 1);
        // An empty pair of quotes counts as no value.
        if (close == npos || close == i + 1) return CFAString();
        return Str(t.substr(i, close - i + 1));
      }
    }
  }
}

// Unlike GetURL, blanks inside the quotes are kept.
CFAString CFlpUtil::GetLink(CFAString tag) {
  const View t = tag.View();
  const size_t q1 = t.find(u'"');
  if (q1 == npos || q1 == 0) return CFAString();
  const size_t q2 = t.find(u'"', q1 + 1);
  if (q2 == npos) return CFAString();
  return Str(t.substr(q1 + 1, q2 - q1 - 1));
}

CFAString CFlpUtil::GetAnnoContent(CFAString text) {
  const View t = text.View();
  const size_t open = IFind(t, u"<RTF>");
  if (open == npos) return CFAString();
  const size_t close = IFind(t, u"</RTF>");
  if (close == npos) return CFAString();
  const size_t from = open + 5;
  // Both tags are searched from the start of the text, so the closing one may come first; the
  // length below would then wrap.
  if (close < from) return CFAString();
  return Str(t.substr(from, close - from));
}

// The second parameter is not used. "12.5%" with a total of 200 gives 25, while "12" gives 12
// whatever the total.
int CFlpUtil::CheckExcept(CFAString value, CFAString, int total) {
  if (value.IsEmpty()) return 0;
  const View v = value.View();
  if (v.back() == u'%') {
    double read = Str(v.substr(0, v.size() - 1)).ToDouble();
    if (std::isnan(read)) return 0;
    if (std::fabs(read) > 1e30) read = std::copysign(1e30, read);  // stays a finite float
    const float number = static_cast<float>(read);
    const float share = static_cast<float>(total) * number / 100.0f;
    if (std::isnan(share)) return 0;
    if (share >= 2147483520.0f) return INT_MAX;  // the largest float below 2^31
    if (share <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(share);
  }
  return value.ToInt();
}

// The sums are made in long long because two int results can exceed int, and each edge is clamped
// only after adding: LEFT -40000 with WIDTH 50000 gives left -32768 and right 10000.
void CFlpUtil::GetBounds(CFAString& text, Rect& bounds, Rect reference) {
  const int refWidth = reference.right - reference.left;
  const int refHeight = reference.bottom - reference.top;
  const long long left = CheckExcept(GetTag("LEFT", text), "LEFT", refWidth);
  const long long top = CheckExcept(GetTag("TOP", text), "TOP", refHeight);
  const long long width = CheckExcept(GetTag("WIDTH", text), "WIDTH", refWidth);
  const long long height = CheckExcept(GetTag("HEIGHT", text), "HEIGHT", refHeight);
  bounds.top = Saturate(top);
  bounds.left = Saturate(left);
  bounds.bottom = Saturate(top + height);
  bounds.right = Saturate(left + width);
}
