/*
 * Turns the publisher parts of a book's package document into one record of viewer settings, and
 * keeps such records in a map by book location. GetBookCustomization finds or makes the record;
 * ParsePackage then resets it and walks the document, passing publisher elements to one parser and
 * permitted customized elements to another, which hands button elements on to a third. The later
 * parsers write straight into the record's fields, so where two elements set the same field the
 * one read last wins. GetSkinsDir and GetSplashShow derive their answers from the parsed state.
 */
#include "viewer/package/BookCustomization.h"

#include "viewer/core/FAString.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/MD5.h"
#include "viewer/core/ObjMap.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/package/XML.h"

namespace {

bool IsYes(const PPx::CFString& v) { return v == "yes"; }
// The opposite default to IsYes: an odd value such as "maybe" counts as shown here, but as off
// there.
bool IsNotNo(const PPx::CFString& v) { return v != "no"; }

// The first attribute of node with that name, or null when it is missing.
const CAttribute* Attr(XTree* node, const char* name) {
  // A null node answers like a node without the attribute, so callers need just one null test.
  if (!node) return nullptr;
  CObList& attributes = node->getAttributeList();
  for (auto pos = attributes.GetHeadPosition(); pos;) {
    auto* a = static_cast<CAttribute*>(attributes.GetNext(pos));
    if (a->getName() == name) return a;
  }
  return nullptr;
}

// Built on first use and shared by the whole program. A null value under a key means the same as
// no record.
CObjMap<CBookCustomization*>& Registry() {
  static CObjMap<CBookCustomization*> registry;
  return registry;
}

}  // namespace

// A fresh record has the header's initial values, with buttons such as zoom and print off; they
// turn on in Reset, which runs with the first ParsePackage.
CBookCustomization::CBookCustomization() = default;

// Sets what holds when the package leaves an element or attribute out: print stays shown and find
// stays hidden, for example. It must run before parsing, or settings of an earlier package would
// show through.
void CBookCustomization::Reset() {
  m_HasCustomization = false;
  m_Customized = false;
  m_AboutAllowed = false;
  m_AboutLogo = "";
  m_SplashShown = true;
  m_SplashImage = "";
  m_MoreInfoShown = true;
  m_MoreInfoImage = "";
  m_MoreInfoClick = "";
  m_ShowZoom = true;
  m_ShowFlip = true;
  m_ShowMode = true;
  m_ShowFlipToCover = false;
  m_ShowFlipUndo = false;
  m_ShowPrint = true;
  m_ShowMusic = true;
  m_ShowFlipSnd = false;
  m_ShowRefresh = false;
  m_ShowFind = false;
  m_ShowMove = true;
  m_ShowMinimize = true;
  m_ShowWinFrame = true;
  m_IButtonShown = true;
  m_IButtonClick = "";
  m_AutoFlipShown = false;
  m_LibraryShown = false;
  m_BookmarkShown = false;
  m_IconSize = 0;
  m_Position = 0;
  m_Floating = false;
  m_OwnGraphics = false;
  m_SkinArchive = "";
  m_ClickMode = 0;
}

// Maps an attribute value to the stored code by table position: 0 gives 2, 3 gives 8 and 8 gives
// 3. Values outside 0 to 8 give 0, the same code as value 2.
int CBookCustomization::PositionCode(int value) {
  static constexpr int kCodes[9] = {2, 1, 0, 8, 7, 6, 5, 4, 3};
  return value >= 0 && value < 9 ? kCodes[value] : 0;
}

// Finds the flag for a button element through a table of member pointers, so a new button needs a
// row here and no new parsing branch. The result points into this record; null means the name is
// no button, which ParseCustomizeSession uses as its test.
bool* CBookCustomization::ButtonFlag(const PPx::CFString& element) {
  struct Entry {
    const char* name;
    bool CBookCustomization::*flag;
  };
  static const Entry kButtons[] = {
      {"zoompage", &CBookCustomization::m_ShowZoom},
      {"fliptopage", &CBookCustomization::m_ShowFlip},
      {"mode", &CBookCustomization::m_ShowMode},
      {"fliptocover", &CBookCustomization::m_ShowFlipToCover},
      {"flipundo", &CBookCustomization::m_ShowFlipUndo},
      {"printpage", &CBookCustomization::m_ShowPrint},
      {"music", &CBookCustomization::m_ShowMusic},
      {"flipsnd", &CBookCustomization::m_ShowFlipSnd},
      {"refresh", &CBookCustomization::m_ShowRefresh},
      {"find", &CBookCustomization::m_ShowFind},
      {"move", &CBookCustomization::m_ShowMove},
      {"minimize", &CBookCustomization::m_ShowMinimize},
      {"winframe", &CBookCustomization::m_ShowWinFrame},
      {"selecttext", &CBookCustomization::m_ShowSelectText},
      {"note", &CBookCustomization::m_ShowNote},
      {"highlight", &CBookCustomization::m_ShowHighlight},
  };
  for (const Entry& e : kButtons)
    if (element == e.name) return &(this->*e.flag);
  return nullptr;
}

// Looks exactly two levels down: the children of each top-level section. The location is stored
// after the reset and before parsing, because the skin archive path is built from it.
void CBookCustomization::ParsePackage(CXML& package, PPx::CFString location) {
  Reset();
  m_PackageLocation = location;

  CObList sections(10);
  package.GetAllSubTrees(package.getXMLTree(), sections);
  for (auto pos = sections.GetHeadPosition(); pos;) {
    auto* section = static_cast<CElement*>(sections.GetNext(pos));
    const PPx::CFString& name = section->getName();
    // These sections describe the book's content and are passed over without listing their
    // children.
    if (name == "metadata" || name == "manifest" || name == "spine") continue;

    CObList children(10);
    package.GetAllSubTrees(section->getTree(), children);
    for (auto cpos = children.GetHeadPosition(); cpos;) {
      auto* child = static_cast<CElement*>(children.GetNext(cpos));
      if (child->getName() == "publisher") {
        m_HasCustomization = true;
        ParsePublisherSession(child);
      } else if (child->getName() == "customized") {
        m_HasCustomization = true;
        // A customized element without allow="yes" still counts as customization present, but none
        // of its children are read and m_Customized stays false unless an earlier element set it.
        if (const CAttribute* allow = Attr(child->getTree(), "allow")) {
          m_Customized = IsYes(allow->getValue());
          if (m_Customized) ParseCustomizeSession(child);
        }
      }
    }
    package.RemoveAllObjects(children);
  }
  package.RemoveAllObjects(sections);
}

// Fields whose attribute is missing keep their value, while an attribute that is present but empty
// clears its field.
void CBookCustomization::ParsePublisherSession(CElement* publisher) {
  if (!publisher || !publisher->getTree()) return;
  CObList& attributes = publisher->getTree()->getAttributeList();
  for (auto pos = attributes.GetHeadPosition(); pos;) {
    auto* a = static_cast<CAttribute*>(attributes.GetNext(pos));
    const PPx::CFString& n = a->getName();
    if (n == "name")
      m_PublisherName = a->getValue();
    else if (n == "url")
      m_PublisherUrl = a->getValue();
    else if (n == "tel")
      m_PublisherTel = a->getValue();
    else if (n == "fax")
      m_PublisherFax = a->getValue();
    else if (n == "email")
      m_PublisherEmail = a->getValue();
    else if (n == "address")
      m_PublisherAddress = a->getValue();
  }
}

void CBookCustomization::ParseCustomizeSession(CElement* customized) {
  if (!customized || !customized->getTree()) return;
  CObList& children = customized->getTree()->getSubtreeList();
  for (auto pos = children.GetHeadPosition(); pos;) {
    XTree* node = static_cast<XTree*>(children.GetNext(pos));
    // Wraps the bare node because ParseSomeToolBars takes an element; the wrapper lasts for this
    // pass of the loop.
    CElement element(node->getName(), node);
    CElement* child = &element;
    const PPx::CFString& name = element.getName();
    auto attr = [node](const char* n) { return Attr(node, n); };

    if (name == "aboutbox") {
      if (const CAttribute* a = attr("allow")) m_AboutAllowed = IsYes(a->getValue());
      if (m_AboutAllowed) {
        if (const CAttribute* a = attr("logo")) m_AboutLogo = a->getValue();
        // The about box may replace the publisher's name and address read earlier, but an empty
        // attribute leaves them alone.
        if (const CAttribute* a = attr("company"); a && !a->getValue().IsEmpty())
          m_PublisherName = a->getValue();
        if (const CAttribute* a = attr("url"); a && !a->getValue().IsEmpty())
          m_PublisherUrl = a->getValue();
      }
      // Title and author are read even when the about box is not allowed.
      if (const CAttribute* a = attr("title")) m_AboutTitle = a->getValue();
      if (const CAttribute* a = attr("author")) m_AboutAuthor = a->getValue();
    } else if (name == "toolbar") {
      CObList& attributes = node->getAttributeList();
      for (auto apos = attributes.GetHeadPosition(); apos;) {
        auto* a = static_cast<CAttribute*>(attributes.GetNext(apos));
        const PPx::CFString& n = a->getName();
        if (n == "graphics") {
          m_OwnGraphics = IsYes(a->getValue());
          if (m_OwnGraphics) {
            CFileInfo package{CFAString(m_PackageLocation)};
            // Looked up on the whole node, so graphicsUrl may stand before or after graphics. The
            // value is taken relative to the package's folder and backslashes become slashes: with
            // folder /books, "art\s.opr" gives /books/art/s.opr.
            const CAttribute* url = attr("graphicsUrl");
            if (url && !url->getValue().IsEmpty()) {
              PPx::CFString path = package.GetDirPath();
              path.AppendString("/").AppendString(url->getValue());
              StringFunc::Replace(path, "\\", "/");
              m_SkinArchive = path;
            } else {
              // Without a graphicsUrl the archive has a fixed place beside the package: folder
              // /books and base name novel give /books/novel_opf_files/Skins.opr.
              PPx::CFString path = package.GetDirPath();
              path.AppendString("/")
                  .AppendString(package.GetBaseName())
                  .AppendString("_opf_files/Skins.opr");
              m_SkinArchive = path;
            }
          }
        } else if (n == "float") {
          m_Floating = IsYes(a->getValue());
          // A position counts only for a floating toolbar. The text "3" is stored as code 8, while
          // "abc" or blank text is stored as 0 and never reaches the table.
          if (m_Floating)
            if (const CAttribute* p = attr("position")) {
              // Only a decimal number names a place; any other text is out of range.
              const CFAString text(p->getValue());
              const bool number = text.IsDigit() && !text.StripWhiteSpace().IsEmpty();
              m_Position = number ? PositionCode(text.ToInt()) : 0;
            }
        } else if (n == "size") {
          const int size = CFAString(a->getValue()).ToInt();
          // Only 1 and 2 are kept; a size of 3 falls back to 0.
          m_IconSize = (size == 1 || size == 2) ? size : 0;
        }
      }
    } else if (name == "ibutton") {
      const CAttribute* show = attr("show");
      // A missing show attribute means shown, and only "no" hides the button; the click value is
      // then not read.
      m_IButtonShown = !show || IsNotNo(show->getValue());
      if (m_IButtonShown)
        if (const CAttribute* a = attr("click")) m_IButtonClick = a->getValue();
    } else if (ButtonFlag(name)) {
      ParseSomeToolBars(child);
    } else if (name == "click_mode") {
      if (const CAttribute* a = attr("content")) {
        // Lower-casing makes "Zoom" and "zoom" equal; any word other than zoom or mixed gives mode
        // 0.
        const CFAString mode = CFAString(a->getValue()).Lower();
        m_ClickMode = mode == "zoom" ? 1 : mode == "mixed" ? 2 : 0;
      }
    } else if (name == "autoflipping" || name == "launchpersonallibrary" || name == "bookmark") {
      if (const CAttribute* a = attr("show")) {
        bool& flag = name == "autoflipping"            ? m_AutoFlipShown
                     : name == "launchpersonallibrary" ? m_LibraryShown
                                                       : m_BookmarkShown;
        flag = IsYes(a->getValue());
      }
    } else if (name == "splash") {
      const CAttribute* show = attr("show");
      m_SplashShown = !show || IsNotNo(show->getValue());
      if (m_SplashShown)
        if (const CAttribute* a = attr("image")) m_SplashImage = a->getValue();
    } else if (name == "moreinfbtn") {
      const CAttribute* show = attr("show");
      m_MoreInfoShown = !show || IsNotNo(show->getValue());
      if (m_MoreInfoShown) {
        if (const CAttribute* a = attr("image")) m_MoreInfoImage = a->getValue();
        if (const CAttribute* a = attr("click")) m_MoreInfoClick = a->getValue();
      }
    } else if (name == "thumbnail") {
      if (const CAttribute* a = attr("image")) m_ThumbnailImage = a->getValue();
    }
  }
}

// Only the show attribute matters, and the first one ends the search. Without it the flag keeps
// the value it had before this element.
void CBookCustomization::ParseSomeToolBars(CElement* button) {
  if (!button || !button->getTree()) return;
  bool* flag = ButtonFlag(button->getName());
  if (!flag) return;
  CObList& attributes = button->getTree()->getAttributeList();
  for (auto pos = attributes.GetHeadPosition(); pos;) {
    auto* a = static_cast<CAttribute*>(attributes.GetNext(pos));
    if (a->getName() == "show") {
      *flag = IsYes(a->getValue());
      return;
    }
  }
}

PPx::CFString CBookCustomization::GetSkinsDir(bool bundle) {
  if (!bundle && m_OwnGraphics) {
    // One folder per book, named after the MD5 name of its location so that
    // the name is always a single safe path component.
    const PPx::CFString& identity = m_BookLocation.IsEmpty() ? m_PackageLocation : m_BookLocation;
    // The same location gives the same folder on every call, so skins unpacked there can be found
    // again.
    PPx::CFString dir = StringFunc::GetCacheDir();
    dir.AppendString("Customized/").AppendString(CMD5().getMD5Value(identity)).AppendString("/");
    return StringFunc::GetSkinsDir(dir);
  }
  return StringFunc::GetSkinsDir(StringFunc::GetCurrentBundleResourcePath());
}

// Not a plain getter: without customization it also clears the splash image, so a getSplashImage
// call made afterwards returns an empty string.
bool CBookCustomization::GetSplashShow() {
  if (!m_Customized) {
    m_SplashImage = "";
    return true;
  }
  return m_SplashShown;
}

CBookCustomization* GetBookCustomization(PPx::CFString location) {
  if (location.IsEmpty()) return nullptr;
  CObjMap<CBookCustomization*>& registry = Registry();
  // An entry left null by RemoveBookCustomization fails this test, so the next request makes a new
  // record with initial values and stores it over the null.
  if (CBookCustomization* record = registry.GetValue(location)) return record;
  auto* record = new CBookCustomization;
  record->setBookLocation(location);
  registry.SetValue(location, record);
  return record;
}

void RemoveBookCustomization(PPx::CFString location) {
  CObjMap<CBookCustomization*>& registry = Registry();
  // The map has no removal of its own: the record is deleted and its entry
  // left empty, which the lookup treats as no record.
  if (registry.GetValue(location)) registry.SetValue(location, nullptr);
}

// Asking can create a record: a window whose book has none yet gets one here, unparsed. An empty
// location gives null.
CBookCustomization* GetCurrentBookCustomization(WindowRef window) {
  return GetBookCustomization(GetCurrentOpenBookUrl(window));
}
