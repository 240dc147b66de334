/*
 * Works out sizes and positions for images and page items, turns text files into lists of lines
 * and back, finds unused file names and splits words off a text. The functions keep no state
 * between calls; results go back by value or through the caller's arguments. AdjustBounds leaves
 * its scaling to GeneralFitImageSize, and the CGRect placement converts to Rect and uses the Rect
 * version. File text passes from ReadWholeFile to LoadFromBuffer, which decodes it, splits it and
 * appends to whatever the list already holds. An unreadable file adds nothing, while bytes that do
 * not decode raise an exception.
 */
#include "viewer/core/FlpUtil.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Encoding.h"
#include "platform/FileRead.h"
#include "platform/PPxException.h"
#include "viewer/core/FileInfo.h"

namespace {

using U16 = std::u16string;

// Converts toward zero, clamped to the int range; NaN gives 0.
int Truncate(double v) {
  // Casting NaN or an out-of-range double to int is undefined in C++, so these cases are handled
  // before the cast.
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  // Written as a subtraction because 2147483648 does not fit an int literal.
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(v);
}

// Adds one half and truncates, in single precision.
int Round(float v) { return Truncate(static_cast<double>(v + 0.5f)); }

short To16(int v) { return static_cast<short>(v); }

// The arguments follow Rect's own member order, top before left and bottom before right.
Rect MakeR(int top, int left, int bottom, int right) {
  return Rect{To16(top), To16(left), To16(bottom), To16(right)};
}

// True with empty bytes means an empty file, false one that could not be opened; LoadFileToBuffer
// depends on the difference.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  if (!lt::io::IsRegularFile(path)) return false;
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A folder with this name counts as well, so the name searches below skip it too.
bool FileExists(const CFAString& path) {
  struct stat st;
  return stat(path.GetUtf8().c_str(), &st) == 0;
}

}  // namespace

// ---- geometry ----

void CFlpUtil::GeneralFitImageSize(int width, int height, int& boxWidth, int& boxHeight,
                                   bool enlarge) {
  // Leaves before the divisions below, which need both sides to be non-zero.
  if (width == 0 || height == 0) {
    boxWidth = 0;
    boxHeight = 0;
    return;
  }
  // The smaller ratio governs, so both sides fit: 400 x 200 into 100 x 100 gives min(0.25, 0.5) =
  // 0.25 and the result 100 x 50.
  double scale =
      std::min(static_cast<double>(boxWidth) / width, static_cast<double>(boxHeight) / height);
  if (scale < 0.001)
    scale = 0.001;
  else if (!enlarge && scale > 1)
    scale = 1;
  int newWidth = Truncate(width * scale);
  int newHeight = Truncate(height * scale);
  if (newWidth < 2) newWidth = 2;
  if (newHeight < 2) newHeight = 2;
  // The minimum of 2 may exceed a very small box. Without enlarge the box wins, so a box side of 1
  // gives 1.
  if (!enlarge) {
    if (newWidth > boxWidth) newWidth = boxWidth;
    if (newHeight > boxHeight) newHeight = boxHeight;
  }
  boxWidth = newWidth;
  boxHeight = newHeight;
}

// The margin is taken off the size first and counted again when the result is moved back. With an
// area 1000 wide and a margin of 20, a 200 x 100 rect at left 950 gets a box of 180 x 80, scales
// by 0.8 to 160 x 80, and moves to left 1000 - 160 - 20 = 820.
Rect CFlpUtil::AdjustBounds(Rect rect, int areaWidth, int areaHeight, int margin) {
  int left = rect.left < 0 ? 0 : rect.left;
  int top = rect.top < 0 ? 0 : rect.top;
  int width = rect.right - rect.left;
  int height = rect.bottom - rect.top;
  int boxWidth = (width <= areaWidth ? width : areaWidth) - margin;
  int boxHeight = (height <= areaHeight ? height : areaHeight) - margin;
  GeneralFitImageSize(width, height, boxWidth, boxHeight, true);
  if (left + boxWidth + margin > areaWidth) left = areaWidth - boxWidth - margin;
  if (top + boxHeight + margin > areaHeight) top = areaHeight - boxHeight - margin;
  return MakeR(top, left, top + boxHeight, left + boxWidth);
}

// The ratios are source over target, so a value above 1 means too large on that axis. A 400 x 100
// source in a 200 x 200 target at the origin has sx = 2 and sy = 0.5: it takes the full width, its
// height becomes 100 / 2 = 50, and its top (200 - 50) / 2 = 75.
Rect CFlpUtil::PositionRectInAnother(Rect source, Rect target, bool enlarge) {
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  const int tw = target.right - target.left, th = target.bottom - target.top;
  const double sx = static_cast<double>(sw) / tw;
  const double sy = static_cast<double>(sh) / th;
  if (sx > 1 || sy > 1) {
    if (sx > sy) {
      int h = Truncate(sh / sx);
      int top = target.top + (th - h) / 2;
      return MakeR(top, target.left, top + h, target.right);
    }
    int w = Truncate(sw / sy);
    int left = target.left + (tw - w) / 2;
    return MakeR(target.top, left, target.bottom, left + w);
  }
  // Dividing by the larger ratio makes the tighter axis fill the target: 50 x 25 in 200 x 200 has
  // ratios 0.25 and 0.125 and grows to 200 x 100. A source without width or height is not scaled,
  // only centred below.
  if (sx < 1 && sy < 1 && enlarge && sx > 0 && sy > 0) {
    double s = std::max(sx, sy);
    int h = Truncate(sh / s);
    int w = Truncate(sw / s);
    int top = target.top + (th - h) / 2;
    int left = target.left + (tw - w) / 2;
    return MakeR(top, left, top + h, left + w);
  }
  int left = target.left + (tw - sw) / 2;
  int top = target.top + (th - sh) / 2;
  return MakeR(top, left, top + sh, left + sw);
}

CGRect CFlpUtil::PositionHIRectInAnother(CGRect source, CGRect target, bool enlarge) {
  auto toRect = [](const CGRect& r) {
    const float x = static_cast<float>(r.origin.x), y = static_cast<float>(r.origin.y);
    const float w = static_cast<float>(r.size.width), h = static_cast<float>(r.size.height);
    return MakeR(Truncate(y), Truncate(x), Truncate(y + h), Truncate(x + w));
  };
  Rect r = PositionRectInAnother(toRect(source), toRect(target), enlarge);
  return CGRectMake(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// The result may run past the target on the free axis; it then starts at the target's top or left
// edge instead of being centred. By width, 100 x 300 in 200 x 400 becomes 200 x 600 from the top.
Rect CFlpUtil::PositionRectFitAnother(Rect source, Rect target, bool byWidth) {
  const int sw = source.right - source.left, sh = source.bottom - source.top;
  const int tw = target.right - target.left, th = target.bottom - target.top;
  if (byWidth) {
    // A source without width has no height at the target's width.
    int h = sw != 0 ? tw * sh / sw : 0;
    int top = h > th ? target.top : target.top + (th - h) / 2;
    return MakeR(top, target.left, top + h, target.right);
  }
  int w = sh != 0 ? sw * th / sh : 0;
  int left = w > tw ? target.left : target.left + (tw - w) / 2;
  return MakeR(target.top, left, target.bottom, left + w);
}

// A maximum of 0 means none is given, and newSize * ratio limits the result instead. With ratio
// 0.125, a value of 20 going from size 100 to 200 doubles to 40 but is held at 25. The minimum
// applies to values of 0 or less, and otherwise only when the item does not grow and a maximum is
// given.
int CFlpUtil::GetAdjustedValue(int value, float ratio, int oldSize, int newSize, int minimum,
                               int maximum) {
  if (oldSize == 0) oldSize = 1;
  const float capF = static_cast<float>(newSize) * ratio;
  const int cap = Round(capF);
  if (newSize <= 0) return cap;
  if (value <= 0) {
    if (ratio == 1.0f) return minimum;
    if (value < minimum) return cap;
    return value;
  }
  const int adjusted = Round(static_cast<float>(value) *
                             (static_cast<float>(newSize) / static_cast<float>(oldSize)));
  if (newSize > oldSize) {
    if (maximum == 0) return std::min(adjusted, cap);
    return std::min(adjusted, maximum);
  }
  if (maximum == 0) {
    if (static_cast<float>(adjusted) > capF) return cap;
    if (adjusted > 0) return adjusted;
    // Reached when the scaled value rounds to 0; half the old value is used instead, so 3 becomes
    // 1.
    return value / 2;
  }
  if (adjusted > maximum) return maximum;
  if (adjusted < minimum) return minimum;
  return adjusted;
}

bool CFlpUtil::IsRectValid(Rect rect) { return rect.right > rect.left && rect.bottom > rect.top; }

// ---- text loading ----

void CFlpUtil::LoadFromBuffer(char* bytes, int length, CStringList& lines, bool keepBlank,
                              unsigned long encoding) {
  if (!bytes || length <= 0) return;
  bool ok = true;
  U16 text = lt::text::Decode(std::string_view(bytes, static_cast<size_t>(length)), encoding, &ok);
  if (!ok) throw PPx::Exception("CFStringCreateWithBytes failed");
  if (text.empty()) return;
  // With CR turned into LF, a CR LF pair is just a run of two line feeds and needs no case of its
  // own.
  std::replace(text.begin(), text.end(), u'\r', u'\n');
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    size_t lf = text.find(u'\n', i);
    if (lf == U16::npos) {
      lines.AddTail(PPx::CFString(text.substr(i)));
      return;
    }
    // After each line the whole run of line feeds is skipped, so lf can equal i only at the very
    // start. That is why keepBlank yields at most one empty line.
    if (lf > i)
      lines.AddTail(PPx::CFString(text.substr(i, lf - i)));
    else if (keepBlank)
      lines.AddTail(PPx::CFString());
    i = lf + 1;
    while (i < n && text[i] == u'\n') ++i;
  }
}

void CFlpUtil::LoadFromFile(CFAString const& path, CStringList& lines) {
  std::string bytes;
  if (!ReadWholeFile(path.GetUtf8(), bytes) || bytes.empty()) return;
  LoadFromBuffer(bytes.data(), static_cast<int>(bytes.size()), lines, false, lt::text::kSystem);
}

void CFlpUtil::LoadFromFileWithBlankLine(CFAString const& path, CStringList& lines) {
  std::string bytes;
  if (!ReadWholeFile(path.GetUtf8(), bytes) || bytes.empty()) return;
  LoadFromBuffer(bytes.data(), static_cast<int>(bytes.size()), lines, true, lt::text::kSystem);
}

void CFlpUtil::LoadFileToBuffer(PPx::CFString path, void** buffer, int& length) {
  std::string bytes;
  if (!ReadWholeFile(path.GetUtf8(), bytes)) return;
  // The length leaves out the closing NUL, and is set even when buffer is null.
  length = static_cast<int>(bytes.size());
  if (bytes.empty() || !buffer) return;
  auto* out = static_cast<char*>(std::malloc(bytes.size() + 1));
  if (!out) return;
  std::memcpy(out, bytes.data(), bytes.size());
  out[bytes.size()] = 0;
  *buffer = out;
}

// ---- file-name helpers ----

void CFlpUtil::SaveToFile(CStringList& lines, CFAString path) {
  U16 text;
  POSITION pos = lines.GetHeadPosition();
  while (pos) {
    text += lines.GetNext(pos).GetUnits();
    text += u'\r';
  }
  std::string bytes = lt::text::EncodeSystem(text);
  std::string target = path.GetUtf8();
  // Written to a temporary name and renamed into place, so a failed write
  // never leaves a half-written file behind.
  std::string temp = target + ".tmp~";
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write; its
  // result counts because buffered bytes may fail only then.
  ok = (std::fclose(f) == 0) && ok;
  if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) std::remove(temp.c_str());
}

// The number is added even when path itself is free: "book.flp" leads to "book1.flp", then
// "book2.flp".
CFAString CFlpUtil::GetNextNonExistingFile(CFAString path) {
  CFileInfo info(path);
  CFAString dir = info.GetDirPath();
  CFAString base = info.GetBaseName();
  CFAString ext = info.GetExtension();
  for (int n = 1;; ++n) {
    CFAString candidate = dir + "/" + base + std::to_string(n).c_str() + "." + ext;
    if (!FileExists(candidate)) return candidate;
  }
}

// Unlike GetNextNonExistingFile, the plain name is tried before any number.
CFAString CFlpUtil::GetNonExistingFile(CFAString& folder, CFAString& name) {
  CFAString candidate = folder + "/" + name + ".flp";
  for (int n = 1; FileExists(candidate); ++n)
    candidate = folder + "/" + name + std::to_string(n).c_str() + ".flp";
  return candidate;
}

void CFlpUtil::ReplaceFileName(CStringList& lines, int from, int to, CFAString oldText,
                               CFAString newText) {
  // A range that reaches past the end of the list changes nothing at all, rather than being
  // shortened.
  if (from < 0 || to >= lines.GetCount()) return;
  for (int i = from; i <= to; ++i) {
    POSITION pos = lines.FindIndex(i);
    if (!pos) return;
    CFAString line(lines.GetAt(pos));
    int p = line.Find(oldText, 0, true);
    if (p < 0) continue;
    line.Replace(static_cast<unsigned>(p), static_cast<unsigned>(oldText.GetLength()), newText);
    lines.SetAt(pos, line);
    return;
  }
}

CFAString CFlpUtil::GetFirstWordOfString(CFAString text) {
  CFAString s = text.StripWhiteSpace();
  int space = s.Find(' ', 0, true);
  return space < 0 ? s : s.Left(static_cast<unsigned>(space));
}

// The cut is made at the space, which stays at the front of the result; a single word leaves
// nothing.
CFAString CFlpUtil::RemoveFirstWordOfString(CFAString text) {
  CFAString s = text.StripWhiteSpace();
  int space = s.Find(' ', 0, true);
  if (space < 0) return CFAString();
  return s.Mid(static_cast<unsigned>(space), static_cast<unsigned>(s.GetLength() - space));
}

// A text of one word gives an empty result here, whereas GetFirstWordOfString returns that word.
CFAString CFlpUtil::GetLastWordOfString(CFAString text) {
  CFAString s = text.StripWhiteSpace();
  int space = s.FindRev(' ', -1, true);
  if (space < 0) return CFAString();
  return s.Mid(static_cast<unsigned>(space + 1), static_cast<unsigned>(s.GetLength()));
}

CFAString CFlpUtil::RemoveLastWordOfString(CFAString text) {
  CFAString s = text.StripWhiteSpace();
  int space = s.FindRev(' ', -1, true);
  if (space < 0) return CFAString();
  return s.Left(static_cast<unsigned>(space));
}
