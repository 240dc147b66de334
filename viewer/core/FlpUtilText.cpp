// CFlpUtil's file-name check and the readers of annotation texts.
#include <algorithm>
#include <string>

#include "platform/ui/Window.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/SystemUtils.h"

namespace {

using U16 = std::u16string;

// Serves both as the set that the name check searches for and as the list spelled out in the
// alert, so a character added here shows up in both.
constexpr char16_t kIllegalInFileName[] = u"\\/:*?\"<>|";

bool IsAsciiLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// After an erase the search goes on at the same index, so a fragment formed by the joined ends is
// found only if it starts there: taking "ab" out of "aabb" leaves "ab". An empty fragment would
// match at every index without end, hence the early return.
void RemoveAll(U16& text, const U16& fragment) {
  if (fragment.empty()) return;
  size_t p = 0;
  while ((p = text.find(fragment, p)) != U16::npos) text.erase(p, fragment.size());
}

// From index p on, digits and points become spaces.
void BlankNumberAt(U16& text, size_t p) {
  for (; p < text.size() && ((text[p] >= u'0' && text[p] <= u'9') || text[p] == u'.'); ++p)
    text[p] = u' ';
}

U16 Trimmed(const U16& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsWhite(s[b])) ++b;
  while (e > b && IsWhite(s[e - 1])) --e;
  return s.substr(b, e - b);
}

U16 LowerAscii(U16 s) {
  for (char16_t& c : s)
    if (c >= u'A' && c <= u'Z') c = char16_t(c + 32);
  return s;
}

// The leading whole number of a text, held to the 16-bit range.
short LeadingShort(const U16& s) {
  size_t i = 0;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  // The cap at 32768 on each digit keeps v from overflowing on long input and still lets -32768
  // through: "70000" gives 32767, "-40000" gives -32768, "12px" gives 12, and a text without
  // leading digits gives 0.
  long v = 0;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
    v = std::min(v * 10 + (s[i] - u'0'), 32768L);
  if (negative) v = -v;
  return short(std::max(-32768L, std::min(v, 32767L)));
}

}  // namespace

bool CFlpUtil::CheckLegalFilename(PPx::Window* parent, CFAString name) {
  if (name.GetUnits().find_first_of(kIllegalInFileName) == U16::npos) return true;
  PPx::CFString message = GetStringFromResource(2343, 6, false);
  message.AppendString(PPx::CFString("\n                   "));
  const U16 listed(kIllegalInFileName);
  for (size_t i = 0; i < listed.size(); ++i) {
    if (i > 0) message.AppendString(PPx::CFString(" "));
    message.AppendString(PPx::CFString(listed.substr(i, 1)));
  }
  ShowSheetAlert(parent ? parent->GetSysWindow() : nullptr, 2, message);
  return false;
}

CFAString CFlpUtil::RTFReplace(CFAString text, CFAString word) {
  U16 s = text.GetUnits();
  const U16& w = word.GetUnits();
  if (w.empty()) return text;
  size_t p = 0;
  // With the word "\fs", the text "a\fs24b" becomes "a", two spaces and "b": the word goes, its
  // number is only blanked.
  while ((p = s.find(w, p)) != U16::npos) {
    s.erase(p, w.size());
    BlankNumberAt(s, p);
  }
  return CFAString(std::move(s));
}

CFAString CFlpUtil::CheckEmptyAnno(CFAString& rtf, bool keepText) {
  if (rtf.GetUnits().find(u"\\\\") != U16::npos) return rtf;
  U16 s = rtf.GetUnits();
  // These go before the scan below, which would otherwise eat the control words inside some of
  // them and leave their quotes and commas in the text.
  for (const char16_t* fragment :
       {u"'#$D#$A'", u"'#$D', '#$A'", u"{\\pntext', '", u"\\tab}', '", u"\\pard', '"})
    RemoveAll(s, fragment);
  // Each control word (a backslash, an optional double quote, then letters)
  // goes where it stands, RTFReplace's way: the number after it becomes
  // spaces. One pass, so that a short word never eats the start of a longer
  // one ("\b" in "\bullet").
  U16 out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    if (s[i] == u'\\') {
      size_t j = i + 1;
      if (j < s.size() && s[j] == u'"') ++j;
      size_t letters = j;
      while (letters < s.size() && IsAsciiLetter(s[letters])) ++letters;
      // Only a backslash with letters behind it is dropped; otherwise it is copied like any other
      // character. "\b0 Hi" loses "\b", and its 0 becomes a space.
      if (letters > j) {
        i = letters;
        for (; i < s.size() && ((s[i] >= u'0' && s[i] <= u'9') || s[i] == u'.'); ++i) out += u' ';
        continue;
      }
    }
    out += s[i++];
  }
  // Text that is only white space counts as empty whatever keepText says; the flag just chooses
  // between the untouched original and the stripped copy.
  if (Trimmed(out).empty()) return CFAString();
  return keepText ? rtf : CFAString(std::move(out));
}

char CFlpUtil::AnsiLastChar(CFAString& text) {
  const U16& s = text.GetUnits();
  for (size_t i = s.size(); i-- > 0;)
    if (IsAsciiLetter(s[i])) return char(s[i]);
  return 0;
}

bool CFlpUtil::GetDragAnnoText(CFAString& text, Rect& bounds, CFAString& colour, bool& transparent,
                               CFAString& body) {
  const U16& s = text.GetUnits();
  if (s.empty()) return false;
  // The search starts at index 1, so there is at least one character of description before the
  // mark.
  const size_t mark = s.find(u"\t\r", 1);
  if (mark == U16::npos) return false;
  const U16 description = s.substr(0, mark) + u";";
  body = CFAString(s.substr(mark + 2));
  if (body.IsEmpty()) return false;

  // "Width=200;Height=80" gives the bounds 0, 0, 80, 200 (top, left, bottom, right). A missing
  // size stays 0, a missing colour or transparent leaves the caller's value alone, and of a
  // repeated key the last one wins.
  short width = 0, height = 0;
  size_t start = 0, semi;
  while ((semi = description.find(u';', start)) != U16::npos) {
    const U16 item = description.substr(start, semi - start);
    start = semi + 1;
    const size_t eq = item.find(u'=');
    if (eq == U16::npos) continue;
    const U16 key = LowerAscii(Trimmed(item.substr(0, eq)));
    const U16 value = Trimmed(item.substr(eq + 1));
    if (key == u"width")
      width = LeadingShort(value);
    else if (key == u"height")
      height = LeadingShort(value);
    else if (key == u"color")
      colour = CFAString(value);
    else if (key == u"transparent")
      transparent = LowerAscii(value) != u"false";
  }
  bounds = Rect{0, 0, height, width};
  return true;
}
