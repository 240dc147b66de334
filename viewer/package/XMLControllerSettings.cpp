// The book settings reader (GetBookAttributes and its readers) and the page
// settings reader (both GetContent forms) of XMLController.
#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "platform/Port.h"
#include "viewer/core/BookScope.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/Font.h"
#include "viewer/core/Paths.h"
#include "viewer/core/RemoteFileFetch.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/AudioController.h"
#include "viewer/package/Autoflip.h"
#include "viewer/package/Background.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/BookBinder.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/ContentAttributes.h"
#include "viewer/package/PageBookmark.h"
#include "viewer/package/PageInset.h"
#include "viewer/package/Resize.h"
#include "viewer/package/TextType.h"
#include "viewer/package/XMLController.h"

using namespace lt::settings;

namespace {

using AttributeMap = CObjMap<PPx::CFString*>;

// The leading whole number of a text (blanks and tabs before it skipped, an
// optional sign, then digits); 0 when the text does not begin with one.
// Values beyond 32 bits are held at the nearest limit.
int LeadingInt(const PPx::CFString& text) {
  const std::u16string_view units = text.View();
  // For example " -12px" gives -12: the blank is skipped, the sign noted, and reading stops at the
  // p. A bare "-" or a word has no digits to add up and gives 0.
  size_t i = 0;
  while (i < units.size() && (units[i] == u' ' || units[i] == u'\t')) ++i;
  bool negative = false;
  if (i < units.size() && (units[i] == u'+' || units[i] == u'-')) {
    negative = units[i] == u'-';
    ++i;
  }
  long long value = 0;
  for (; i < units.size() && units[i] >= u'0' && units[i] <= u'9'; ++i) {
    value = value * 10 + (units[i] - u'0');
    // The hold is one above the int maximum, so that -2147483648 survives the negation below,
    // while a positive 2147483648 is cut to 2147483647 by the next test. Holding inside the loop
    // also keeps a very long run of digits from overflowing value.
    if (value > std::numeric_limits<int>::max() + 1LL)
      value = std::numeric_limits<int>::max() + 1LL;
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// The leading decimal number of a text, 0.0 when there is none or when it is
// not a finite number.
double LeadingDouble(const PPx::CFString& text) {
  const double value = CFAString(text).ToDouble();
  // Infinities and NaN become 0.0 here, so the comparisons and divisions in the callers work on
  // ordinary numbers.
  return std::isfinite(value) ? value : 0.0;
}

// A value in number-list form: split at blanks, empty pieces dropped.
std::vector<PPx::CFString> SplitNumbers(PPx::CFString text) {
  CStringList pieces;
  StringFunc::SplitString(text, pieces, PPx::CFString(" "));
  std::vector<PPx::CFString> out;
  // The position turns to zero after the last piece, which ends the loop; an empty list starts at
  // zero and gives an empty vector.
  unsigned long pos = pieces.GetHeadPosition();
  while (pos) out.push_back(pieces.GetNext(pos));
  return out;
}

// Reads an attribute text into its lead word and items.
struct AttributeText {
  explicit AttributeText(const PPx::CFString& value) {
    // Splits a copy, so the stored setting stays as it was whatever GetAttributes does to its
    // text.
    PPx::CFString text = value;
    StringFunc::GetAttributes(text, lead, items);
  }
  // Get gives "" both for a missing item and for an empty one, so readers that must keep a held
  // value when an item is missing ask Has first.
  bool Has(const char* name) { return items.GetValue(PPx::CFString(name)) != nullptr; }
  // The item's value, or "" when absent.
  PPx::CFString Get(const char* name) {
    PPx::CFString* value = items.GetValue(PPx::CFString(name));
    return value ? *value : PPx::CFString();
  }
  // A missing item is false for every word, so a flag read with Is(name, "yes") is off unless the
  // text says otherwise.
  bool Is(const char* name, const char* word) {
    PPx::CFString* value = items.GetValue(PPx::CFString(name));
    return value && *value == word;
  }

  PPx::CFString lead;
  AttributeMap items;
};

// "#RRGGBB", the form GetColorFromString reads as an RGB colour.
PPx::CFString ColorText(RGBColor c) {
  // Exactly '#', six hex digits and the closing zero byte.
  char text[8];
  // Writes the high byte of each channel: 0xABCD becomes AB. The low byte is dropped, so a colour
  // written and read back may differ slightly.
  std::snprintf(text, sizeof text, "#%02X%02X%02X", c.red >> 8, c.green >> 8, c.blue >> 8);
  return PPx::CFString(text);
}

PPx::CFString YesNo(bool on) { return PPx::CFString(on ? "yes" : "no"); }

// Appends " name:value" to an attribute text.
void AddItem(PPx::CFString& text, const char* name, const PPx::CFString& value) {
  // The blank comes first, so the text should already hold its lead word or first item: "yes"
  // becomes "yes extension:no".
  text.AppendString(PPx::CFString(" "));
  text.AppendString(PPx::CFString(name));
  text.AppendString(PPx::CFString(":"));
  text.AppendString(value);
}

}  // namespace

// --- Book settings -------------------------------------------------------

xmetadata* XMLController::FindSetting(const char* name) {
  // Null when the book has no such setting. Each reader then decides for itself whether to keep
  // the value already held or to set a default, and the two are not interchangeable.
  return m_XMetadata.GetValue(PPx::CFString(name));
}

void XMLController::GetBookAttributes(CBookAttributes& book, PPx::CFString bookFolder) {
  // Must be set before the readers run: MayName resolves relative texture names against this
  // folder, and the background readers depend on it.
  m_BookFolder = bookFolder;
  GetOpfCenterfold(book);
  GetOpenbook(book);
  GetPageinset(book);
  GetBookBackground(book);
  // Comes before the right page and centerfold readers, which copy the page background when they
  // have no setting of their own.
  GetPageBackground(book);
  GetRightPageBackground(book);
  GetCenterfoldPageBackground(book);
  GetBackgroundMusic(book);
  GetFlippingSound(book);
  GetBookBinder(book);
  GetFlippingSpeed(book);
  GetWindowFrame(book);
  GetAutoFlip(book);
  GetBookmark(book);
  GetFileName(book);
  GetPageNumber(book);
  GetWindow(book);
  GetResize(book);
  GetPageContentSize(book);
  GetStandardDirection(book);
  GetAudioFile(book, bookFolder);
  GetLeafmeter(book);
}

void XMLController::SetBookAttributes(CBookAttributes&) {}

bool XMLController::MayName(const PPx::CFString& named) const {
  PPx::CFString path = named;
  // The scope is asked about the full path, so a relative name is joined to the book folder first.
  // Only this local copy changes; the caller goes on using the name as written.
  if (CFileInfo(path).IsRelative()) path = FormFullPath(m_BookFolder, path);
  return lt::BookScope::OfBase(m_BookFolder.GetUtf8()).MayName(path.GetUtf8());
}

void XMLController::GetOpfCenterfold(CBookAttributes& book) {
  // Cleared first, so a missing setting means no centerfold. GetOpenbook differs: it keeps the
  // held value when the setting is missing or is neither yes nor no.
  book.m_Centerfold = false;
  if (xmetadata* entry = FindSetting("centerfold")) book.m_Centerfold = entry->content == "yes";
}

void XMLController::GetOpenbook(CBookAttributes& book) {
  if (xmetadata* entry = FindSetting("openbook")) {
    if (entry->content == "yes")
      book.m_OpenBook = true;
    else if (entry->content == "no")
      book.m_OpenBook = false;
  }
}

void XMLController::GetPageinset(CBookAttributes& book) {
  xmetadata* entry = FindSetting("page_inset");
  if (!entry || !book.m_pPageInset) return;
  // Starts from the default margins and is handed over whole at the end, so each early return
  // below leaves the book's own inset untouched rather than half changed.
  CPageInset inset(eNo, kPageInsetTop, kPageInsetBottom, kPageInsetInner, kPageInsetOuter,
                   kPageInsetCenterfold);
  AttributeText attrs(entry->content);
  // The named form needs all four items. With one missing, the value is tried as four bare numbers
  // instead, and is ignored if it does not split into four.
  if (attrs.Has("top") && attrs.Has("bottom") && attrs.Has("outer") && attrs.Has("inner")) {
    auto fraction = [&](const char* name) {
      // Values above 0.5 are taken as percentages and the rest as fractions: "5" becomes 0.05,
      // "0.05" stays, "0.5" stays one half, and "1" means one percent, not the whole page.
      double value = LeadingDouble(attrs.Get(name));
      return value > 0.5 ? value / 100.0 : value;
    };
    inset.setTop(fraction("top"));
    inset.setBot(fraction("bottom"));
    inset.setInner(fraction("inner"));
    inset.setOuter(fraction("outer"));
  } else {
    PPx::CFString text = entry->content;
    StringFunc::Replace(text, PPx::CFString("\t"), PPx::CFString(" "));
    StringFunc::Replace(text, PPx::CFString("  "), PPx::CFString(" "));
    std::vector<PPx::CFString> numbers = SplitNumbers(text);
    // The order is top, bottom, inner, outer. With a content size of 600 by 800, "40 40 30 60"
    // gives 0.05, 0.05, 0.05 and 0.1.
    if (numbers.size() != 4) return;
    // Pixels of the page's content: top and bottom against the content
    // height, inner and outer against its width. A book that gives no
    // content size has nothing to relate them to, and its inset stays.
    CGRect content;
    // Reads the setting itself instead of book.m_PageContentRect, because GetBookAttributes fills
    // that rectangle only after this reader has run.
    if (!ReadPageContentSize(content)) return;
    const double height = content.size.height;
    const double width = content.size.width;
    // A size that is zero, negative or not a number at all (read as 0) would make the divisions
    // below meaningless.
    if (!(height > 0) || !(width > 0)) return;
    inset.setTop(LeadingInt(numbers[0]) / height);
    inset.setBot(LeadingInt(numbers[1]) / height);
    inset.setInner(LeadingInt(numbers[2]) / width);
    inset.setOuter(LeadingInt(numbers[3]) / width);
  }
  book.m_pPageInset->setAttribute(&inset);
}

void XMLController::ReadBackground(CBookAttributes& book, CBackground* target, const char* name) {
  xmetadata* entry = FindSetting(name);
  if (!entry || !target) return;
  AttributeText attrs(entry->content);
  // A texture takes precedence over a colour. If MayName refuses the texture, the background stays
  // as it was; a colour given beside it is not used as a substitute.
  if (attrs.Has("texture")) {
    if (MayName(attrs.Get("texture")))
      book.setBackground(target, attrs.Get("texture"), attrs.Is("tiled", "yes"));
  } else if (attrs.Has("color"))
    book.setBackground(target, StringFunc::GetColorFromString(attrs.Get("color")));
}

void XMLController::ReadPageSideBackground(CBookAttributes& book, CBackground* target,
                                           const char* name) {
  // The page side's own setting decides as soon as it exists, even if nothing usable can be read
  // from it; the copy below is for books that leave it out.
  if (FindSetting(name)) {
    ReadBackground(book, target, name);
    return;
  }
  CBackground* page = book.m_pPageBackground;
  // Without a page_background setting there is nothing the book asked to share, so the side keeps
  // the background it already has.
  if (!target || !page || !FindSetting("page_background")) return;
  if (page->getThisisColor())
    book.setBackground(target, page->getBg());
  else
    book.setBackground(target, page->getUrl(), page->getTiled() != 0);
}

void XMLController::GetBookBackground(CBookAttributes& book) {
  ReadBackground(book, book.m_pBookBackground, "book_background");
}

void XMLController::GetPageBackground(CBookAttributes& book) {
  ReadBackground(book, book.m_pPageBackground, "page_background");
}

void XMLController::GetRightPageBackground(CBookAttributes& book) {
  ReadPageSideBackground(book, book.m_pRightPageBackground, "right_page_background");
}

void XMLController::GetCenterfoldPageBackground(CBookAttributes& book) {
  ReadPageSideBackground(book, book.m_pCenterfoldBackground, "centerfold_page_background");
}

void XMLController::GetBackgroundMusic(CBookAttributes& book) {
  xmetadata* entry = FindSetting("background_music");
  if (!entry) return;
  // Exactly "yes" switches the music on. The songs normally come from the entry's hrefs, which are
  // added behind those already in the list.
  book.m_BackgroundMusicOn = entry->content == "yes";
  unsigned long pos = entry->hrefs.GetHeadPosition();
  while (pos) book.m_BackgroundMusic.AddTail(entry->hrefs.GetNext(pos));
  if (book.m_BackgroundMusic.GetCount() != 0 || book.m_BackgroundMusicOn) return;
  // A lead word and a file in the value itself: 'yes music/theme.mp3'.
  CFAString value = CFAString(entry->content).StripWhiteSpace();
  // The case is ignored here. For 'yes music/theme.mp3' the first three characters are cut and the
  // blank stripped, leaving 'music/theme.mp3'; a value without a lead word is taken whole as the
  // file name.
  if (value.Left(3).Lower() == "yes")
    value = value.Mid(3, value.GetLength()).StripWhiteSpace();
  else if (value.Lower() == "no")
    return;  // music switched off, not a file named "no"
  if (value.IsEmpty()) return;
  book.m_BackgroundMusicOn = true;
  book.m_BackgroundMusic.AddTail(value);
}

void XMLController::GetFlippingSound(CBookAttributes& book) {
  if (xmetadata* entry = FindSetting("flipping_sound")) {
    if (entry->content == "yes")
      book.m_FlippingSound = true;
    else if (entry->content == "no")
      book.m_FlippingSound = false;
  }
}

void XMLController::GetBookBinder(CBookAttributes& book) {
  // These stand for a book without the setting and are written to the binder as well, so rings
  // held from before do not remain.
  int rings = -1;
  PPx::CFString ringType("None");
  if (xmetadata* entry = FindSetting("book_binder")) {
    AttributeText attrs(entry->content);
    if (attrs.Has("numrings")) rings = LeadingInt(attrs.Get("numrings"));
    // An entry without ringtype gives an empty type here; "None" is kept only when the entry
    // itself is missing.
    ringType = attrs.Get("ringtype");
  }
  if (book.m_pBookBinder) {
    book.m_pBookBinder->setNumRings(rings);
    book.m_pBookBinder->setRingType(ringType);
  }
}

void XMLController::GetFlippingSpeed(CBookAttributes& book) {
  xmetadata* entry = FindSetting("flipping_speed");
  // An empty value keeps the held speed, but a text that does not begin with a number sets it to
  // 0.
  if (entry && !entry->content.IsEmpty()) book.m_FlippingSpeed = LeadingInt(entry->content);
}

void XMLController::GetWindowFrame(CBookAttributes& book) {
  // The frame is on unless the setting is exactly "no"; a missing or unknown value leaves it on.
  book.m_WindowFrame = true;
  if (xmetadata* entry = FindSetting("window_frame"))
    book.m_WindowFrame = !(entry->content == "no");
}

void XMLController::GetAutoFlip(CBookAttributes& book) {
  CAutoflip* autoflip = book.m_pAutoflip;
  if (!autoflip) return;
  xmetadata* entry = FindSetting("autoflip");
  if (!entry) {
    // A missing setting only switches autoflip off; direction, interval and end behaviour keep
    // what they hold. A setting other than "yes" also puts those three back to their defaults.
    autoflip->setEnabled(false);
    return;
  }
  AttributeText attrs(entry->content);
  if (attrs.lead == "yes") {
    autoflip->setEnabled(true);
    // Items not named keep their held values, so "yes interval:..." changes the interval alone.
    if (attrs.Has("direction")) autoflip->setFlipDirection(attrs.Get("direction"));
    if (attrs.Has("interval")) autoflip->setFlipInterval(attrs.Get("interval"));
    if (attrs.Has("atend")) autoflip->setAtend(attrs.Get("atend"));
  } else {
    autoflip->setEnabled(false);
    autoflip->setFlipDirection(PPx::CFString(kAutoflipDirection));
    autoflip->setFlipInterval(PPx::CFString(kAutoflipInterval));
    autoflip->setAtend(PPx::CFString(kAutoflipAtEnd));
  }
}

void XMLController::GetBookmark(CBookAttributes& book) {
  CBookmarkItem* style = book.m_pBookmarkStyle;
  xmetadata* entry = FindSetting("bookmark");
  if (!entry || !style) return;
  // The pattern is stored before the test for "no", so it records that answer too; the rest of the
  // style is then left alone.
  style->setPattern(entry->content);
  if (entry->content == "no") return;
  AttributeText attrs(entry->content);
  if (attrs.Has("type")) style->setType(attrs.Get("type"));
  // Autosize and the two effects are written every time and fall to off when not named, whereas
  // type, shape, slope and gap change only when the text gives them.
  style->setAutoSize(attrs.Is("autosize", "yes"));
  if (attrs.Is("shape", "roundrect"))
    style->setShape(0);
  else if (attrs.Is("shape", "triangle"))
    style->setShape(1);
  style->set3dEffect(attrs.Is("3deffect", "yes"));
  style->setGradEffect(attrs.Is("gradienteffect", "yes"));
  if (attrs.Has("slope")) style->setSlope(LeadingInt(attrs.Get("slope")));
  if (attrs.Has("gap")) style->setGap(LeadingInt(attrs.Get("gap")));
}

void XMLController::ReadTextType(CTextType* item, PPx::CFString entryName) {
  if (!item) return;
  // Switched off first, so that a missing entry or a lead word other than "yes" leaves the text
  // hidden. Its other properties are not touched in that case.
  item->setContent(false);
  xmetadata* entry = m_XMetadata.GetValue(entryName);
  if (!entry) return;
  AttributeText attrs(entry->content);
  if (!(attrs.lead == "yes")) return;
  item->setContent(true);
  item->setExtension(attrs.Is("extension", "yes"));
  item->setTransparent(attrs.Is("transparent", "yes"));
  item->setBorder(attrs.Is("border", "yes"));
  CFont* font = item->getFont();
  if (attrs.Has("backcolor")) {
    RGBColor colour = StringFunc::GetColorFromString(attrs.Get("backcolor"));
    // The colour is kept in two places, the item and its font, and both must be set together.
    // WriteTextType writes the item's copy.
    item->setBackcolor(colour);
    font->setBackColor(colour);
  }
  if (attrs.Has("position")) item->setPosition(attrs.Get("position"));
  if (attrs.Has("alignment")) item->setAlignment(attrs.Get("alignment"));
  if (attrs.Has("fontname")) font->setFontFamily(attrs.Get("fontname"));
  if (attrs.Has("fontsize")) {
    const int size = LeadingInt(attrs.Get("fontsize"));
    // The font keeps a 16-bit size; hold larger values at its limit.
    font->setSize(static_cast<short>(size > 32767 ? 32767 : size < -32768 ? -32768 : size));
  }
  if (attrs.Has("fontcolor"))
    font->setFontColor(StringFunc::GetColorFromString(attrs.Get("fontcolor")));
  CFAString style = attrs.Get("fontstyle");
  // A given fontstyle replaces the whole set: each style not found in it is switched off. Without
  // the item, the font keeps its styles.
  if (!style.IsEmpty()) {
    font->setBold(style.Find(PPx::CFString("bold")) >= 0);
    font->setItalic(style.Find(PPx::CFString("italic")) >= 0);
    font->setUnderline(style.Find(PPx::CFString("underline")) >= 0);
    font->setStrikeout(style.Find(PPx::CFString("strikeout")) >= 0);
    font->setOutline(style.Find(PPx::CFString("outline")) >= 0);
    font->setShadow(style.Find(PPx::CFString("shadow")) >= 0);
  }
}

PPx::CFString XMLController::WriteTextType(CTextType* item, PPx::CFString entryName) {
  if (!item) return PPx::CFString();
  // This is the lead word that ReadTextType tests. When the text is off nothing follows it, since
  // the reader would stop there anyway.
  PPx::CFString text = YesNo(item->getContent() != 0);
  if (item->getContent()) {
    AddItem(text, "extension", YesNo(item->getExtension() != 0));
    AddItem(text, "transparent", YesNo(item->getTransparent() != 0));
    AddItem(text, "border", YesNo(item->getBorder() != 0));
    AddItem(text, "backcolor", ColorText(item->getBackcolor()));
    // Position, alignment and font name are left out when empty, so reading the text back keeps
    // whatever the item then holds.
    if (!item->getPosition().IsEmpty()) AddItem(text, "position", item->getPosition());
    if (!item->getAlignment().IsEmpty()) AddItem(text, "alignment", item->getAlignment());
    CFont* font = item->getFont();
    const PPx::CFString family = font->getFontFamily();
    if (!family.IsEmpty()) AddItem(text, "fontname", family);
    AddItem(text, "fontsize", PPx::CFString(std::to_string(font->getSize()).c_str()));
    AddItem(text, "fontcolor", ColorText(font->getFontColor()));
    // Always written, so that reading it back clears the styles not named.
    std::string style;
    const std::pair<short, const char*> styles[] = {{lt::gfx::kBold, "bold"},
                                                    {lt::gfx::kItalic, "italic"},
                                                    {lt::gfx::kUnderline, "underline"},
                                                    {lt::gfx::kOutline, "outline"},
                                                    {lt::gfx::kShadow, "shadow"}};
    for (const auto& [bit, word] : styles)
      if (font->getFace() & bit) style += (style.empty() ? "" : ", ") + std::string(word);
    // Bold and italic together give "[bold, italic]"; with no style set the value is "[]".
    AddItem(text, "fontstyle", PPx::CFString(("[" + style + "]").c_str()));
  }
  // With a name, the text is also stored as a setting, so a later ReadTextType with the same name
  // finds it. An empty name only asks for the text.
  if (!entryName.IsEmpty()) {
    auto* entry = new xmetadata;
    entry->name = entryName;
    entry->content = text;
    m_XMetadata.SetValue(entryName, entry);
  }
  return text;
}

void XMLController::GetFileName(CBookAttributes& book) {
  ReadTextType(&book.m_FileNameText, PPx::CFString("file_name"));
}

void XMLController::GetPageNumber(CBookAttributes& book) {
  ReadTextType(&book.m_PageNumberText, PPx::CFString("page_number"));
}

void XMLController::GetWindow(CBookAttributes& book) {
  xmetadata* entry = FindSetting("window");
  if (!entry) return;
  std::vector<PPx::CFString> numbers = SplitNumbers(entry->content);
  if (numbers.size() != 4) return;
  // Relative to the window size already held; without one, nothing changes.
  const double width = book.m_WindowRect.size.width;
  const double height = book.m_WindowRect.size.height;
  if (!(width > 0) || !(height > 0)) return;
  // With a held size of 1000 by 800, "100 80 500 400" becomes 0.1, 0.1, 0.5, 0.5. The rectangle
  // then holds fractions instead of the size it came with, so the size must be put back before
  // this reader runs again.
  book.m_WindowRect = CGRectMake(static_cast<CGFloat>(LeadingInt(numbers[0]) / width),
                                 static_cast<CGFloat>(LeadingInt(numbers[1]) / height),
                                 static_cast<CGFloat>(LeadingInt(numbers[2]) / width),
                                 static_cast<CGFloat>(LeadingInt(numbers[3]) / height));
}

void XMLController::GetResize(CBookAttributes& book) {
  xmetadata* entry = FindSetting("resize");
  if (!entry || !book.m_pResize) return;
  AttributeText attrs(entry->content);
  // Anything but the lead word "yes" switches resizing off; only a missing setting keeps the held
  // state.
  if (attrs.lead == "yes") {
    book.m_pResize->setCanResize(1);
    if (attrs.Has("resizetype")) book.m_pResize->setResizeType(attrs.Get("resizetype"));
  } else {
    book.m_pResize->setCanResize(0);
  }
}

// Succeeds when the setting splits into exactly two pieces, width then height; otherwise size is
// left alone. A piece that is not a number counts as 0 and still succeeds, which is why
// GetPageinset tests both before dividing.
bool XMLController::ReadPageContentSize(CGRect& size) {
  xmetadata* entry = FindSetting("page_content_size");
  if (!entry) return false;
  std::vector<PPx::CFString> numbers = SplitNumbers(entry->content);
  if (numbers.size() != 2) return false;
  size = CGRectMake(0, 0, static_cast<CGFloat>(LeadingDouble(numbers[0])),
                    static_cast<CGFloat>(LeadingDouble(numbers[1])));
  return true;
}

void XMLController::GetPageContentSize(CBookAttributes& book) {
  CGRect size;
  if (ReadPageContentSize(size)) book.m_PageContentRect = size;
}

void XMLController::GetStandardDirection(CBookAttributes& book) {
  xmetadata* entry = FindSetting("standard_direction");
  if (!entry) {
    // A missing setting means the standard direction, while a text that is neither yes nor no
    // keeps the held one.
    book.m_StandardDirection = true;
    return;
  }
  if (entry->content == "yes")
    book.m_StandardDirection = true;
  else if (entry->content == "no")
    book.m_StandardDirection = false;
}

void XMLController::GetAudioFile(CBookAttributes& book, PPx::CFString bookFolder) {
  xmetadata* entry = FindSetting("audio_file");
  if (!entry) return;
  // Recorded before any loading: the fetch callback compares this value with the name it started
  // from to tell whether its result is still wanted.
  book.m_AudioFile = entry->content;
  // The fetch goes before the controller, because its callback works through m_AudioController.
  m_AudioFetch.reset();
  delete m_AudioController;
  m_AudioController = new CAudioController();
  PPx::CFString path = entry->content;
  // Made a full path first, since both the scope test and the choice between web and file look at
  // the start of the text.
  if (CFileInfo(path).IsRelative()) path = FormFullPath(bookFolder, path);
  // Only a file of the book, or a web address the book may reach.
  const lt::BookScope scope = lt::BookScope::OfBase(bookFolder.GetUtf8());
  const std::string where = path.GetUtf8();
  if (!scope.MayRead(where)) {
    g_debug("audio_file %s: outside what the book may reach", where.c_str());
    return;
  }
  // Zero means a match, so addresses beginning with http in either case, https included, go on to
  // the fetch; everything else is read at once as a file.
  if (g_ascii_strncasecmp(where.c_str(), "http", 4) != 0) {
    m_AudioController->CreateDicsFromFile(path, book.m_AudioRanges);
    return;
  }
  // Never waited for: the book opens meanwhile, and its ranges join the
  // book's when the file is there, unless another book (or none) has taken
  // the settings since.
  const PPx::CFString url = CFAString(path).ConvertToInternetUrl();
  const PPx::CFString cache = GetCacheFilename(url, false);
  const PPx::CFString named = entry->content;
  // The callback writes through this plain pointer, so the book has to outlive the fetch held in
  // m_AudioFetch.
  CBookAttributes* target = &book;
  m_AudioFetch = std::make_unique<CRemoteFileFetch>(
      url, cache,
      CRemoteFileFetch::Limits{kAudioFileConnectMs, kAudioFileTotalMs, kMaxAudioFileBytes},
      [this, target, named, cache](bool ok) {
        // A failed fetch, or a book whose audio_file has since changed, leaves the ranges as they
        // are.
        if (ok && target->m_AudioFile == named)
          m_AudioController->CreateDicsFromFile(cache, target->m_AudioRanges);
        // Comes last: it destroys the fetch, and the captured values may go with it.
        m_AudioFetch.reset();
      },
      scope.MayGo());
}

void XMLController::GetLeafmeter(CBookAttributes& book) {
  if (xmetadata* entry = FindSetting("Leafmeter")) book.m_Leafmeter = entry->content;
}

// --- Page settings -------------------------------------------------------

bool XMLController::GetContent(int index, PPx::CFString& key, PPx::CFString& href,
                               PPx::CFString& mediaType) {
  // The index counts spine entries from 0. The page is found in two steps, from the spine entry's
  // idref to the manifest entry with that id.
  if (index < 0 || index >= m_Spine.GetCount()) return false;
  const POSITION pos = m_Spine.FindIndex(index);
  PPx::CFString spineKey;
  spine* item = nullptr;
  m_Spine.GetValue(pos, spineKey, item);
  if (!item) return false;
  manifest* file = m_Manifest.GetValue(item->idref);
  if (!file) return false;
  // The results are written only after both lookups have succeeded, so a false return leaves the
  // caller's strings unchanged.
  key = spineKey;
  href = file->href;
  mediaType = file->mediaType;
  return true;
}

PPx::CFString XMLController::ManifestHrefOr(const PPx::CFString& id) {
  // Attribute values may be a manifest id or a path. An id is turned into its href; a text the
  // manifest does not know is returned as it is and taken as the path.
  manifest* file = m_Manifest.GetValue(id);
  return file ? file->href : id;
}

bool XMLController::GetContent(PPx::CFString key, CContentAttributes& attr, PPx::CFString& href,
                               PPx::CFString& mediaType, CBookAttributes* book) {
  spine* item = m_Spine.GetValue(key);
  if (!item) return false;
  manifest* file = m_Manifest.GetValue(item->idref);
  if (!file) return false;
  href = file->href;
  mediaType = file->mediaType;
  // The book's setting is the starting value; a centerfold attribute on the page, handled in the
  // loop, overrides it in either direction.
  attr.setCenterfold(book ? book->m_Centerfold : false);

  unsigned long pos = item->attributes.GetHeadPosition();
  while (pos) {
    auto* attribute = static_cast<CAttribute*>(item->attributes.GetNext(pos));
    if (!attribute) continue;
    const PPx::CFString name = attribute->getName();
    const PPx::CFString value = attribute->getValue();
    // An empty value counts as not given, so the page keeps its starting value for that attribute.
    if (value.IsEmpty()) continue;
    if (name == "page_background") {
      AttributeText attrs(value);
      if (attrs.Has("texture")) {
        // The id is resolved before the scope test, so the test judges the file that would be
        // used, not its id.
        const PPx::CFString texture = ManifestHrefOr(attrs.Get("texture"));
        if (MayName(texture)) attr.setBackground(texture, attrs.Is("tiled", "yes"));
      } else if (attrs.Has("color"))
        attr.setBackground(StringFunc::GetColorFromString(attrs.Get("color")));
    } else if (name == "pageside") {
      if (value == "left")
        attr.setPreferredSide(eLeftSide);
      else if (value == "right")
        attr.setPreferredSide(eRightSide);
    } else if (name == "index") {
      // The two flags lean opposite ways: index is on unless the value is "no", centerfold is off
      // unless it is "yes".
      attr.setIndex(!(value == "no"));
    } else if (name == "centerfold") {
      attr.setCenterfold(value == "yes");
    } else if (name == "bookmark") {
      PPx::CFString text = value;
      PPx::CFString unused;
      AttributeMap items;
      StringFunc::GetBookmarkContent(text, unused, items);
      auto* bookmark = new CPageBookmark();
      // attr receives the bookmark while it is still blank; text and colour are then set through
      // the same pointer, each only if the value names it.
      attr.setBookmark(bookmark);
      if (PPx::CFString* label = items.GetValue(PPx::CFString("text"))) bookmark->setText(*label);
      if (PPx::CFString* colour = items.GetValue(PPx::CFString("bgcolor")))
        bookmark->setColor(StringFunc::GetColorFromString(*colour));
    } else if (name == "music") {
      // The value is first looked up among the audio controller's page music, which supplies both
      // song lists and their loop settings. Failing that, it is taken as a manifest id or path of
      // a single piece.
      audiorsrc* music = m_AudioController ? m_AudioController->GetPageMusic(value) : nullptr;
      if (music) {
        attr.setPrimaryLoop(music->primaryLoop);
        attr.setSecondaryLoop(music->secondaryLoop);
        attr.getPrimaryList()->AddTail(&music->primarySongs);
        attr.getSecondaryList()->AddTail(&music->secondarySongs);
      } else {
        attr.setMusic(ManifestHrefOr(value));
      }
    } else if (name == "preview") {
      attr.setPreview(ManifestHrefOr(value));
    } else if (name == "autoflip_type") {
      if (value == "page_audio") {
        attr.setAutoflipType(0);
      } else {
        // 0 is reserved for page_audio, so a number must be positive to be used: "5000" stays
        // 5000, while "0", "-5" or a word becomes 3000.
        const int type = LeadingInt(value);
        attr.setAutoflipType(type > 0 ? type : 3000);
      }
    }
  }
  return true;
}

PPx::CFString XMLController::SetContent(int index, CContentAttributes& attr, PPx::CFString href,
                                        PPx::CFString mediaType) {
  // The empty key tells the caller that nothing was stored.
  if (index < 0) return PPx::CFString();
  // The id follows from the index alone, index 3 giving "item3", so a second call with the same
  // index stores under the same manifest id.
  const PPx::CFString id(("item" + std::to_string(index)).c_str());
  auto* item = new manifest;
  item->id = id;
  item->href = href;
  item->mediaType = mediaType;
  m_Manifest.SetValue(id, item);

  auto* record = new spine;
  record->idref = id;
  // Each pair uses the name and the value form that GetContent reads, so a change to either side
  // needs the matching change in the other.
  auto add = [record](const char* name, const PPx::CFString& value) {
    record->attributes.AddTail(new CAttribute(PPx::CFString(name), value));
  };
  add("idref", id);
  if (CBackground* bg = attr.getBackground()) {
    if (bg->getThisisColor()) {
      add("page_background", PPx::CFString("color:").AppendString(ColorText(bg->getBg())));
    } else if (!bg->getUrl().IsEmpty()) {
      // The texture is written as its url, not as a manifest id; ManifestHrefOr returns it
      // unchanged on reading unless some manifest id has the same text.
      PPx::CFString text("texture:");
      text.AppendString(bg->getUrl());
      AddItem(text, "tiled", YesNo(bg->getTiled() != 0));
      add("page_background", text);
    }
  }
  // A page with neither side preferred gets no pageside attribute, and GetContent then leaves the
  // side alone.
  if (attr.getPreferredSide() == eLeftSide) add("pageside", PPx::CFString("left"));
  if (attr.getPreferredSide() == eRightSide) add("pageside", PPx::CFString("right"));
  add("index", YesNo(attr.getIndex()));
  add("centerfold", YesNo(attr.getCenterfold()));
  if (CPageBookmark* mark = attr.getBookmark()) {
    PPx::CFString text("text:");
    text.AppendString(mark->getText());
    AddItem(text, "bgcolor", ColorText(mark->getColor()));
    add("bookmark", text);
  }
  if (!attr.getMusic().IsEmpty()) add("music", attr.getMusic());
  if (!attr.getPreview().IsEmpty()) add("preview", attr.getPreview());
  // 0 is written as the word page_audio because GetContent would turn the number "0" into 3000. A
  // negative type is not written at all.
  if (attr.getAutoflipType() == 0)
    add("autoflip_type", PPx::CFString("page_audio"));
  else if (attr.getAutoflipType() > 0)
    add("autoflip_type", PPx::CFString(std::to_string(attr.getAutoflipType()).c_str()));

  // The caller needs this key to read the page back through the GetContent form that takes a key.
  const PPx::CFString key = SpineKey(id, index);
  m_Spine.SetValue(key, record);
  return key;
}
