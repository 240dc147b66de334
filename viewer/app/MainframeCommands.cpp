// CMainframe: the menu commands of the book window, each with its status
// rule (enabled, disabled or marked as the book's state says) and its
// action, mostly a 'QLLT' request to the book view. Status rules that name
// menus set only the items there; contextual commands act on the place of
// the last contextual click.
#include <algorithm>
#include <functional>
#include <memory>

#include "platform/events/CommandEvents.h"
#include "platform/events/Commands.h"
#include "platform/events/MouseEvents.h"
#include "viewer/app/Mainframe.h"
#include "viewer/app/Menubar.h"
#include "viewer/core/Application.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/Image.h"
#include "viewer/core/SaveDialog.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/core/events/FlipviewEvents.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/flip/FlipObserver.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentProvider.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/PageWidget.h"
#include "viewer/tools/FindDialog.h"

// Where a status rule sets the command's item: the menu bar and/or menus
// by number.
struct CommandPlaces {
  bool menubar;
  short menus[3];
};

namespace {

using Where = CommandPlaces;
constexpr Where kBar{true, {}};
constexpr Where kBarAndNav{true, {230, 300}};

// The menu bar's rules also answer an item outside any menu.
bool InBar(GtkWidget* item) {
  GtkWidget* parent = gtk_widget_get_parent(item);
  return IsInMenubar(item) || !parent || !GTK_IS_MENU(parent);
}

bool Covers(const Where& where, GtkWidget* item) {
  if (where.menus[0]) {
    const short id = MenuIDOf(item);
    for (short m : where.menus)
      if (m && m == id) return true;
  }
  return where.menubar && InBar(item);
}

bool IsCenterfold(IContent* content) {
  IContentAttribute* attributes = content ? content->Attribute() : nullptr;
  return attributes && attributes->getCenterfold();
}

bool HasType(IContent* content, const char* type) {
  return content && content->getType() == PPx::CFString(type);
}

// An ordinary page file with an address of its own.
bool HasPageUrl(IContent* content) {
  if (!HasType(content, "ContentUrl")) return false;
  auto* c = dynamic_cast<CContent*>(content);
  CContentUrl* url = c ? c->GetContentUrl() : nullptr;
  return url && !url->GetUrl().IsEmpty() && !(url->GetUrl() == "Empty");
}

// The side a contextual bookmark command acts on: left for the left page
// and its tabs.
bool LeftSide(int location) { return location == 1 || location == 2; }

}  // namespace

void CMainframe::AddCommand(OSType code, std::function<void()> doIt,
                            std::function<void(GtkWidget*)> status, bool passOn) {
  m_Commands[code] = Command{std::move(doIt), std::move(status), passOn};
}

void CMainframe::AddCommand(OSType code, std::function<void()> doIt, const CommandPlaces& where,
                            std::function<bool()> enabled) {
  AddCommand(code, std::move(doIt), [where, enabled = std::move(enabled)](GtkWidget* item) {
    if (Covers(where, item)) gtk_widget_set_sensitive(item, enabled());
  });
}

OSStatus CMainframe::DoCommand(PPx::SysCarbonEvent& event) {
  auto it = m_Commands.find(PPx::GetCommandID(event));
  if (it == m_Commands.end()) return eventNotHandledErr;
  if (event.GetKind() == kEventCommandProcess) {
    // An action that runs a dialog may see this window closed before it
    // returns: nothing of the window is read after it.
    const OSStatus result = it->second.passOn ? eventNotHandledErr : noErr;
    if (const std::function<void()> doIt = it->second.doIt) doIt();
    return result;
  }
  if (GtkWidget* item = PPx::GetCommandMenuItem(event))
    if (it->second.status) it->second.status(item);
  return noErr;
}

// ---- page facts ----

bool CMainframe::LeftPresent() const { return m_FlipView && m_FlipView->IsLPagePresent(); }
bool CMainframe::RightPresent() const { return m_FlipView && m_FlipView->IsRPagePresent(); }

void CMainframe::FaceContents(IContent*& left, IContent*& right) const {
  left = right = nullptr;
  if (m_FlipView) m_FlipView->GetFacePageContents(left, right);
}

bool CMainframe::FacingType(const char* type) const {
  IContent *l, *r;
  FaceContents(l, r);
  return HasType(l, type) || HasType(r, type);
}

bool CMainframe::SideShowsPage(bool left, bool withBookmark) {
  if (!m_FlipView) return false;
  bool isPage = false, hasBookmark = false;
  m_FlipView->CheckPageBookmark(left, isPage, hasBookmark);
  return isPage && hasBookmark == withBookmark;
}

void CMainframe::SendWithAudioPaused(std::uint32_t kind) {
  const bool paused = HasAudio();
  if (paused) PauseAudio();
  SendToView(kind);
  if (paused) ResumeAudio();
}

bool CMainframe::IsInformationMenuItemEnabled() {
  if ((!LeftPresent() && !RightPresent()) || m_PopupLocation == 0) return false;
  IContent *l, *r;
  FaceContents(l, r);
  const int at = m_PopupLocation;
  return (at == 1 && HasPageUrl(l)) || (at == -1 && HasPageUrl(r)) ||
         (at == -1 && HasType(l, "ContentUrl") && IsCenterfold(l)) ||
         (at == 1 && HasType(r, "ContentUrl") && IsCenterfold(r));
}

// Only this window's own commands: the application's rebuild their menus.
void CMainframe::InvalidateMenuEnabling() {
  UpdateMenuStatus(m_Menubar, [this](OSType command) { return m_Commands.count(command) > 0; });
}

// ---- the commands ----

void CMainframe::InstallCommands() {
  auto L = [this] { return LeftPresent(); };
  auto R = [this] { return RightPresent(); };
  auto LorR = [this] { return LeftPresent() || RightPresent(); };
  auto send = [this](std::uint32_t kind) { return [this, kind] { SendToView(kind); }; };

  AddCommand(FourCC("FTLe"), send(kFlipviewTurnLeft), kBarAndNav, L);
  AddCommand(FourCC("FTRi"), send(kFlipviewTurnRight), kBarAndNav, R);
  AddCommand(FourCC("FTBa"), send(kFlipviewBack), kBarAndNav,
             [this] { return m_FlipView && m_FlipView->CanBackStep(); });
  // Front and back cover: not while a facing page is that cover.
  auto showsPage = [this](int page) {
    int left = -1, right = -1;
    m_FlipView->GetFacePages(left, right, nullptr, nullptr);
    return (LeftPresent() && left == page) || (RightPresent() && right == page);
  };
  AddCommand(FourCC("FTFC"), send(kFlipviewFrontCover), kBarAndNav,
             [LorR, showsPage] { return LorR() && !showsPage(0); });
  AddCommand(FourCC("FTBC"), send(kFlipviewBackCover), kBarAndNav, [this, LorR, showsPage] {
    return LorR() && !showsPage(m_FlipView->GetNumberOfPages() - 1);
  });
  // The generated pages: only in a book that has one, and not while it faces.
  AddCommand(FourCC("FTTC"), send(kFlipviewToc), kBarAndNav, [this] {
    return m_ContentProvider && m_ContentProvider->hasToc() && !FacingType("TocContent");
  });
  AddCommand(FourCC("FTOv"), send(kFlipviewFirstSpread), kBarAndNav, [this] {
    return m_ContentProvider && m_ContentProvider->hasOverview() && !FacingType("OvContent");
  });
  AddCommand(FourCC("FTIx"), send(kFlipviewIndex), kBarAndNav, [this] {
    return m_ContentProvider && m_ContentProvider->hasIndex() && !FacingType("IndexContent");
  });
  AddCommand(FourCC("Pfp "), send(kFlipviewFirstOrdinaryPage), Where{false, {230, 300}},
             [this] { return m_FlipView && !m_FlipView->IsFirstPageOn(); });
  AddCommand(FourCC("VRsh"), send(kFlipviewRefresh), kBar, LorR);

  // Previews of a facing page, and the zoom item leading to them.
  auto zoomable = [this](bool left) {
    bool l = false, r = false;
    if (m_FlipView) m_FlipView->CheckPageZoomingAvaliability(l, r);
    return left ? l : r;
  };
  AddCommand(
      FourCC("VPPL"),
      [this, L] {
        if (L()) SendWithAudioPaused(kFlipviewPreviewLeft);
      },
      kBar, [L, zoomable] { return L() && zoomable(true); });
  AddCommand(
      FourCC("VPPR"),
      [this, R] {
        if (R()) SendWithAudioPaused(kFlipviewPreviewRight);
      },
      kBar, [R, zoomable] { return R() && zoomable(false); });
  AddCommand(
      FourCC("VZOM"), [] {},
      [L, R, zoomable](GtkWidget* item) {
        if (InBar(item))
          gtk_widget_set_sensitive(item, L() && R() && (zoomable(true) || zoomable(false)));
      },
      true);

  // Information on a facing page with a file of its own.
  for (bool left : {true, false}) {
    auto hasUrl = [this, left] {
      IContent *l, *r;
      FaceContents(l, r);
      return HasPageUrl(left ? l : r);
    };
    AddCommand(
        FourCC(left ? "VIFL" : "VIFR"),
        [this, left, hasUrl] {
          if (hasUrl()) SendToView(left ? kFlipviewInfoLeft : kFlipviewInfoRight);
        },
        kBar, hasUrl);
  }

  // Centerfold view for the whole book (menu 202) and for one side (203,
  // 204): item 1 the two-page view, item 2 the centerfold view, the one in
  // force checked.
  auto bookCenterfold = [this] {
    CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
    return doc && doc->getBookAttribute()->m_Centerfold;
  };
  for (bool centerfold : {true, false}) {
    AddCommand(
        FourCC(centerfold ? "VCf " : "VTg "),
        [this, centerfold, bookCenterfold, LorR] {
          if (LorR() && bookCenterfold() != centerfold) SendToView(kFlipviewAllCenterfolds);
        },
        [centerfold, bookCenterfold, LorR](GtkWidget* item) {
          if (!InBar(item)) return;
          const bool enabled = LorR();
          gtk_widget_set_sensitive(item, enabled);
          if (enabled && MenuIDOf(item) == 202)
            SetMenuItemMark(item, bookCenterfold() == centerfold);
        });
  }
  for (bool left : {true, false})
    for (bool centerfold : {true, false}) {
      const OSType code = left ? (centerfold ? FourCC("VCfL") : FourCC("VTgL"))
                               : (centerfold ? FourCC("VCfR") : FourCC("VTgR"));
      auto side = [this, left] {
        IContent *l, *r;
        FaceContents(l, r);
        return left ? l : r;
      };
      auto present = [this, left] { return left ? LeftPresent() : RightPresent(); };
      AddCommand(
          code,
          [this, left, centerfold, side, present] {
            IContent* content = side();
            if (present() && content && IsCenterfold(content) != centerfold)
              SendToView(left ? kFlipviewLeftCenterfold : kFlipviewRightCenterfold);
          },
          [left, centerfold, side, present](GtkWidget* item) {
            if (!InBar(item)) return;
            IContent* content = side();
            gtk_widget_set_sensitive(item, present() && content);
            if (content && MenuIDOf(item) == (left ? 203 : 204))
              SetMenuItemMark(item, IsCenterfold(content) == centerfold);
          });
    }

  AddCommand(
      FourCC("TSrc"),
      [] {
        if (CApplication* app = CApplication::getApp()) app->DisableMenuCmds(true);
        CFindDialog::GetFindDialog()->Show();
      },
      kBar, [] { return true; });

  // The flip sound: a check mark in the contextual menus.
  auto book = [this]() -> CBookAttributes* {
    CFlipdoc* doc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
    return doc ? doc->getBookAttribute() : nullptr;
  };
  AddCommand(
      FourCC("Pefs"),
      [book] {
        if (CBookAttributes* b = book()) b->m_FlippingSound = !b->m_FlippingSound;
      },
      [book](GtkWidget* item) {
        const short id = MenuIDOf(item);
        if (id == 300 || id == 302) SetMenuItemMark(item, book() && book()->m_FlippingSound);
      });

  // Contextual page commands.
  auto leftCenterfold = [this] {
    IContent *l, *r;
    FaceContents(l, r);
    return IsCenterfold(l);
  };
  AddCommand(
      FourCC("Pcfd"),
      [this] {
        IContent *l, *r;
        FaceContents(l, r);
        if (m_PopupLocation == 1 && l)
          SendToView(kFlipviewLeftCenterfold);
        else if (m_PopupLocation == -1 && IsCenterfold(l))
          SendToView(kFlipviewLeftCenterfold);
        else if (m_PopupLocation == -1 && r)
          SendToView(kFlipviewRightCenterfold);
      },
      [L, R, leftCenterfold](GtkWidget* item) {
        if (MenuIDOf(item) != 302) return;
        const bool enabled = L() && R();
        gtk_widget_set_sensitive(item, enabled);
        if (enabled) SetMenuItemMark(item, leftCenterfold());
      });
  AddCommand(
      FourCC("Psas"), [this] { SavePictureUnderClick(); }, [](GtkWidget*) {});
  auto inPageMenus = [](GtkWidget* item) {
    const short id = MenuIDOf(item);
    return id == 301 || id == 302;
  };
  AddCommand(
      FourCC("Pifm"),
      [this] {
        if (!IsInformationMenuItemEnabled()) return;
        if (m_PopupLocation == 1) SendToView(kFlipviewInfoLeft);
        if (m_PopupLocation == -1) SendToView(kFlipviewInfoRight);
      },
      [this, inPageMenus](GtkWidget* item) {
        if (inPageMenus(item)) gtk_widget_set_sensitive(item, IsInformationMenuItemEnabled());
      });
  AddCommand(
      FourCC("Ppap"),
      [this] {
        IContent *l, *r;
        FaceContents(l, r);
        std::uint32_t kind = 0;
        if (m_PopupLocation == 1)
          kind = IsCenterfold(r) ? kFlipviewPreviewRight : kFlipviewPreviewLeft;
        else if (m_PopupLocation == -1)
          kind = IsCenterfold(l) ? kFlipviewPreviewLeft : kFlipviewPreviewRight;
        if ((kind == kFlipviewPreviewLeft && l) || (kind == kFlipviewPreviewRight && r))
          SendWithAudioPaused(kind);
      },
      [this, inPageMenus](GtkWidget* item) {
        if (!inPageMenus(item)) return;
        if (!LeftPresent() && !RightPresent()) {
          gtk_widget_set_sensitive(item, FALSE);
          return;
        }
        if (m_PopupLocation == 0) return;
        IContent *l, *r;
        FaceContents(l, r);
        const int at = m_PopupLocation;
        const bool url_l = HasType(l, "ContentUrl"), url_r = HasType(r, "ContentUrl");
        gtk_widget_set_sensitive(item, (at == 1 && url_l) || (at == -1 && url_r) ||
                                           (at == -1 && url_l && IsCenterfold(l)) ||
                                           (at == 1 && url_r && IsCenterfold(r)));
      });
  AddCommand(
      FourCC("Pzoj"),
      [this] {
        if (!m_FlipView || (!LeftPresent() && !RightPresent())) return;
        PPx::SysCarbonEvent zoom(kEventClassFlipview, kFlipviewZoom);
        zoom.SetParameter(kEventParamMouseLocation, typeHIPoint, m_PopupPoint);
        const bool paused = HasAudio();
        if (paused) PauseAudio();
        m_FlipView->SendEvent(zoom);
        if (paused) ResumeAudio();
      },
      [this, L, R](GtkWidget* item) {
        if (MenuIDOf(item) != 301) return;
        if (!(L() && R() && m_PopupLocation != 0)) gtk_widget_set_sensitive(item, TRUE);
      });

  // Bookmarks of the facing pages (menus 240 to 242 of the menu bar).
  for (bool left : {true, false}) {
    AddCommand(
        FourCC(left ? "BALF" : "BART"),
        [this, left] {
          if (SideShowsPage(left, false)) m_FlipView->AddPagemark(left);
        },
        Where{false, {240}}, [this, left] { return SideShowsPage(left, false); });
    AddCommand(
        FourCC(left ? "BELF" : "BERT"),
        [this, left] {
          if (SideShowsPage(left, true)) m_FlipView->EditPagemark(left, CGPoint{-1, -1});
        },
        Where{false, {241}}, [this, left] { return SideShowsPage(left, true); });
    AddCommand(
        FourCC(left ? "BRLF" : "BRRT"),
        [this, left] {
          if (SideShowsPage(left, true)) m_FlipView->RemovePagemark(left, CGPoint{-1, -1});
        },
        Where{false, {242}}, [this, left] { return SideShowsPage(left, true); });
  }
  AddCommand(
      FourCC("BDBS"),
      [this] {
        if (m_FlipView) m_FlipView->ChangeBookmarkStyle();
      },
      Where{false, {136}}, [] { return true; });
  AddCommand(
      FourCC("BCAL"),
      [this] {
        if (m_FlipView) m_FlipView->ClearAllBookmarks();
      },
      Where{false, {136}},
      [this] {
        IContent* main = m_Opf ? m_Opf->getMainContent() : nullptr;
        const int count = main ? main->GetContentCount() : 0;
        for (int i = 0; i < count; ++i) {
          IContent* child = main->getContent(i);
          IContentAttribute* attributes = child ? child->Attribute() : nullptr;
          if (attributes && attributes->getBookmark()) return true;
        }
        return false;
      });

  // Contextual bookmark commands: on the side of the click (menu 231), or
  // on the tab under it (menu 304).
  AddCommand(
      FourCC("PBMA"),
      [this] {
        const bool left = LeftSide(m_PopupLocation);
        if (m_PopupLocation != 0 && SideShowsPage(left, false)) m_FlipView->AddPagemark(left);
      },
      [this](GtkWidget* item) {
        if (m_PopupLocation != 0 && MenuIDOf(item) == 231)
          gtk_widget_set_sensitive(item, SideShowsPage(LeftSide(m_PopupLocation), false));
      });
  // Remove or edit: on the side of the click, which must show a bookmarked
  // page, or on the tab under it.
  for (const bool remove : {true, false}) {
    AddCommand(
        remove ? FourCC("PBMR") : FourCC("PBME"),
        [this, remove] {
          const bool left = LeftSide(m_PopupLocation);
          if (m_PopupLocation == 0 || !SideShowsPage(left, true)) return;
          if (remove)
            m_FlipView->RemovePagemark(left, CGPoint{-1, -1});
          else
            m_FlipView->EditPagemark(left, CGPoint{-1, -1});
        },
        [this](GtkWidget* item) {
          if (m_PopupLocation != 0 && MenuIDOf(item) == 231)
            gtk_widget_set_sensitive(item, SideShowsPage(LeftSide(m_PopupLocation), true));
        });
    AddCommand(
        remove ? FourCC("PBRM") : FourCC("PBET"),
        [this, remove] {
          if (m_PopupLocation == 0 || !m_FlipView) return;
          if (remove)
            m_FlipView->RemovePagemark(LeftSide(m_PopupLocation), m_PopupPoint);
          else
            m_FlipView->EditPagemark(LeftSide(m_PopupLocation), m_PopupPoint);
        },
        Where{false, {304}}, [] { return true; });
  }

  m_Handlers.push_back(InstallHandler(
      {{kEventClassCommand, kEventCommandProcess}, {kEventClassCommand, kEventCommandUpdateStatus}},
      [this](PPx::EventHandlerCall&, PPx::SysCarbonEvent& e) { return DoCommand(e); }));
}

// Psas: the picture under the contextual click, saved where the reader
// chooses. A centerfold shown alone answers for both sides.
void CMainframe::SavePictureUnderClick() {
  if (!m_FlipView) return;
  IContent *l, *r;
  FaceContents(l, r);
  const int at = m_PopupLocation;
  bool left;
  if ((at == 1 && l) || (at == -1 && l && IsCenterfold(l)))
    left = true;
  else if ((at == -1 && r) || (at == 1 && r && IsCenterfold(r)))
    left = false;
  else
    return;
  CFlipObserver* observer = m_FlipView->getObserver();
  CPageWidget* widget =
      observer ? (left ? observer->getLWidget() : observer->getRWidget()) : nullptr;
  if (!widget) return;
  CImage* shown = nullptr;
  const PPx::CFString url = widget->PictureUrlUnderMouse(m_PopupPoint, &shown);
  if (url.IsEmpty()) return;

  // The save dialog runs a nested main loop, in which a book opened into
  // this window, or a quit, frees the page widget with its picture and may
  // free this window. The picture is copied now (without one, the file is
  // read when saving), and the window is held so that whether this object
  // still owns it can be asked afterwards without touching this.
  std::unique_ptr<CImage> picture;
  // What is shown was decoded at its shown size: the file is read again at
  // its own size (within the picture limit), the shown copy serving when
  // it cannot be.
  if (shown) {
    auto whole = std::make_unique<CImage>(1, 1, 32);
    PPx::CFString location = url;
    if (whole->Load(location, nullptr, lt::gfx::PictureFit{0, 0, lt::gfx::kMaxPicturePixels}))
      picture = std::move(whole);
  }
  if (shown && !picture) {
    Rect bounds{};
    shown->GetBounds(bounds);
    picture = std::make_unique<CImage>(bounds.right - bounds.left, bounds.bottom - bounds.top, 32,
                                       CImage::Unerased{});
    Rect all{};
    picture->GetBounds(all);
    shown->CopyImage(picture->GetMacGWorld(), all, srcCopy);
  }
  const PPx::CFString book = m_CurrentBookUrl;
  WindowRef window = GetSysWindow();
  g_object_ref(window);
  struct Release {
    WindowRef w;
    ~Release() { g_object_unref(w); }
  } release{window};

  PPx::CFString chosen;
  const PPx::CFString name = CFileInfo(CFAString(url)).GetFileName();
  if (DoOpenSaveDialog(name, window, &chosen) != noErr || chosen.IsEmpty()) return;
  // The window closed, or shows another book: the request went with it.
  if (PPx::Window::GetWindowObject(window) != this || m_CurrentBookUrl != book) return;
  if (DoSaveImage(picture.get(), url, chosen, window) != noErr)
    MessageDlg(1, GetStringFromResource(2343, 1, true), PPx::CFString(), PPx::CFString(),
               PPx::CFString(), PPx::CFString());
}
