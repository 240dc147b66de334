/*
 * Supplies the picture or plain colour drawn behind book pages, kept at page or spread size. The
 * manager holds the backgrounds as shared resources, found again by a five-part text key, and has
 * a default for left, right and centerfold pages. Its ChangeSize records the layout sizes and only
 * marks backgrounds stale. The work happens at the next FillImage or DefaultImage, where
 * PrepareImage reads those sizes back through LayoutSize, sizes the background's own image and
 * paints it. The m_Prepared flag links these steps: while it is set and the size still fits, the
 * painted image is reused.
 */
#include "viewer/pages/PageBackground.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Port.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/Background.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/package/Geometry.h"
#include "viewer/pages/App.h"
#include "viewer/pages/PageImage.h"

using namespace lt::gfx;

namespace {

// Pads short keys to five items, so that callers can index k[0] to k[4] without checking the
// length. A missing flag then reads as false, because it does not equal "true".
std::vector<PPx::CFString> KeyItems(CStringList& key) {
  std::vector<PPx::CFString> items;
  for (POSITION pos = key.GetHeadPosition(); pos;) items.push_back(key.GetNext(pos));
  while (items.size() < 5) items.emplace_back();
  return items;
}

const RGBColor kWhite{65535, 65535, 65535};

}  // namespace

CPageBackground::CPageBackground(CSharedResourceMgr* manager, unsigned char dropFlag,
                                 PPx::CFString fileName, unsigned char centerfold,
                                 unsigned char tiled, int color, bool isColor)
    : CSharedResource(manager, dropFlag),
      m_Centerfold(centerfold != 0),
      m_Tiled(tiled != 0),
      m_FileName(std::move(fileName)),
      m_Color(StringFunc::InttoColor(color)),
      m_IsColor(isColor) {}

// The background owns its image, so a pointer got from getImage or DefaultImage is dead once the
// background goes.
CPageBackground::~CPageBackground() { delete m_Image; }

// Afterwards m_Image exists with the given size. Making or resizing it clears m_Prepared, since
// its pixels no longer show the finished background; an image that already fits keeps the flag.
void CPageBackground::SizeImage(int width, int height) {
  if (!m_Image) {
    // PrepareImage paints it whole, or erases it when it stops first.
    m_Image = new CPageImage(nullptr, width, height, CImage::Unerased{});
    m_Prepared = false;
    return;
  }
  Rect b{};
  m_Image->GetBounds(b);
  if (b.right - b.left != width || b.bottom - b.top != height) {
    // Rect lists top, left, bottom, right, so height comes before width here.
    m_Image->Resize(Rect{0, 0, static_cast<short>(height), static_cast<short>(width)});
    m_Prepared = false;
  }
}

// An 800 by 600 page background is marked when the page width becomes 900. Going back to 800
// before the next use does not clear the mark, so it is painted again even though its image still
// fits.
void CPageBackground::ChangeSize(CGeometry* geometry) {
  if (!m_Prepared || !geometry || !m_Image) return;
  // Only marked: PrepareImage sizes and paints it at its next use, once for
  // a burst of sizes, and never for a background no page draws with again.
  Rect b{};
  m_Image->GetBounds(b);
  const int width = m_Centerfold ? geometry->m_BookWidth : geometry->m_PageWidth;
  if (b.right - b.left != width || b.bottom - b.top != geometry->m_PageHeight) m_Prepared = false;
}

// Names the remote picture that PrepareImage would otherwise have to download, or returns an empty
// string when there is nothing to fetch. Fetching it beforehand lets a later call with mayDownload
// false find it in the cache.
PPx::CFString CPageBackground::PictureToFetch() const {
  if (m_Prepared || m_IsColor || m_FileName.IsEmpty()) return PPx::CFString();
  if (!CFileInfo(CFAString(m_FileName)).IsRemoteFile() || CImage::IsFetched(m_FileName))
    return PPx::CFString();
  return m_FileName;
}

void CPageBackground::LayoutSize(int* width, int* height) const {
  *width = *height = 0;
  if (auto* mgr = dynamic_cast<CPageBackgroundMgr*>(getMgr())) {
    *width = m_Centerfold ? mgr->getBookWidth() : mgr->getPageWidth();
    *height = mgr->getPageHeight();
  } else if (m_Image) {
    // Detached from its manager: keeps the size it has.
    Rect b{};
    m_Image->GetBounds(b);
    *width = b.right - b.left;
    *height = b.bottom - b.top;
  }
}

// Covers the whole of image with the background, scaled to its bounds. True means something was
// painted, not that the picture is final: after a cancelled or disallowed download the erased or
// fallback pixels are copied and the result is still true.
bool CPageBackground::FillImage(CImage* image, bool* cancel, bool mayDownload) {
  if (!image) return false;
  Rect target{};
  image->GetBounds(target);
  int width = 0, height = 0;
  LayoutSize(&width, &height);
  const bool local =
      m_IsColor || m_FileName.IsEmpty() || !CFileInfo(CFAString(m_FileName)).IsRemoteFile();
  const CApp* app = CApp::getApp();
  // During the startup hold the background is painted straight into the target, and m_Image and
  // m_Prepared stay untouched, so a later call still builds the kept image. Tiled and remote
  // pictures must go through PrepareImage, which does the tiling and handles cancelling and the
  // cache.
  if (!m_Prepared && app && app->InStartupHold() && !m_Tiled && local && width > 0 && height > 0 &&
      target.right - target.left == width && target.bottom - target.top == height) {
    // Scaled exactly as into the background's image, which has this size.
    CImage picture(5, 5, 0);
    if (!m_IsColor && !m_FileName.IsEmpty() && picture.Load(m_FileName, nullptr))
      picture.LGWorld::CopyImage(image->GetMacGWorld(), target);
    else
      PaintColour(image);
    return true;
  }
  PrepareImage(cancel, mayDownload);
  if (!m_Image) return false;
  Rect source{};
  m_Image->GetBounds(source);
  if (source.right <= source.left || source.bottom <= source.top) return false;
  m_Image->LGWorld::CopyImage(image->GetMacGWorld(), target);
  return true;
}

// Leaves m_Image holding defined pixels on every path, but sets m_Prepared only when the work is
// finished. A picture that fails to load without being cancelled counts as finished: the fallback
// stays and the load is not tried again until the size changes.
void CPageBackground::PrepareImage(bool* cancel, bool mayDownload) {
  int width = 0, height = 0;
  LayoutSize(&width, &height);
  SizeImage(width, height);
  if (m_Prepared) return;
  CImage picture(5, 5, 0);
  bool havePicture = false;
  if (!m_IsColor && !m_FileName.IsEmpty()) {
    PPx::CFString path = m_FileName;
    if (CFileInfo(CFAString(path)).IsRemoteFile()) {
      if (!mayDownload && !CImage::IsFetched(path)) {
        // Returning with m_Prepared still false lets a later call, made once the picture is cached
        // or may be downloaded, replace the fallback.
        PaintFallback();
        return;
      }
      // Cleared first so that a true value after Load can only mean this load was cancelled, not
      // an earlier one.
      if (cancel) *cancel = false;
      havePicture = picture.Load(path, cancel);
      if (!havePicture && cancel && *cancel) {
        *cancel = false;
        m_Image->EnsurePixelsSet();
        return;
      }
    } else {
      havePicture = picture.Load(path, nullptr);
    }
  }
  Rect bounds{};
  m_Image->GetBounds(bounds);
  if (havePicture) {
    if (m_Tiled) {
      // The tiles may leave a sliver at the right and bottom edges uncovered.
      m_Image->EnsurePixelsSet();
      picture.TiledCopyImage(m_Image->GetMacGWorld(), bounds);
    } else {
      picture.LGWorld::CopyImage(m_Image->GetMacGWorld(), bounds);
    }
  } else {
    PaintFallback();
  }
  m_Image->PixelsSet();
  ++m_PrepareCount;
  m_Prepared = true;
}

void CPageBackground::PaintFallback() {
  PaintColour(m_Image);
  m_Image->PixelsSet();
}

// Fills with the background's own colour if it is a colour background, otherwise with white, which
// also stands in for a picture that cannot be shown.
void CPageBackground::PaintColour(CImage* image) const {
  Rect bounds{};
  image->GetBounds(bounds);
  PortSaver saved;
  SetPort(image->GetMacGWorld());
  // The foreground colour belongs to the image's port, and PortSaver brings back only the current
  // port, so the colour is saved and restored by hand.
  RGBColor fore{};
  GetForeColor(&fore);
  RGBForeColor(m_IsColor ? m_Color : kWhite);
  PaintRect(bounds);
  RGBForeColor(fore);
}

// ---- the manager ----

void CPageBackgroundMgr::MakeKey(CStringList& key, PPx::CFString path, bool centerfold, bool tiled,
                                 PPx::CFString colour, bool isColor) {
  // KeyItems' callers read the parts by position: path, centerfold, tiled, colour, isColor. A
  // change of order here must be made in Matches and CreateResource too. Clearing first lets one
  // list be reused for several keys.
  key.RemoveAll();
  key.AddTail(path);
  key.AddTail(centerfold ? "true" : "false");
  key.AddTail(tiled ? "true" : "false");
  key.AddTail(colour);
  key.AddTail(isColor ? "true" : "false");
}

// Sets up the bundled defaults by name only; their pictures are loaded when first drawn.
// setDefaultBkgnd later replaces those for which the book has its own setting.
CPageBackgroundMgr::CPageBackgroundMgr(CViewdoc*) {
  const PPx::CFString folder = StringFunc::GetCurrentBundleResourcePath();
  CStringList key;
  MakeKey(key, StringFunc::GetDefaultLeftPageBg(folder), false, false, "NOTACOLOR", false);
  m_LeftDefault = static_cast<CPageBackground*>(Add(0, key));
  MakeKey(key, StringFunc::GetDefaultRightPageBg(folder), false, false, "NOTACOLOR", false);
  m_RightDefault = static_cast<CPageBackground*>(Add(0, key));
  MakeKey(key, StringFunc::GetDefaultCentrefoldBg(folder), true, false, "NOTACOLOR", false);
  m_CenterfoldDefault = static_cast<CPageBackground*>(Add(0, key));
}

bool CPageBackgroundMgr::Matches(CSharedResource* resource, CStringList& key) {
  auto* bg = dynamic_cast<CPageBackground*>(resource);
  if (!bg) return false;
  // Only backgrounds of one life rule are shared: a default (kept) that took
  // a page's background (deleted with its last page) would outlive it.
  if (bg->getDropFlag() != RequestedDropFlag()) return false;
  const std::vector<PPx::CFString> k = KeyItems(key);
  const bool isColor = k[4] == "true";
  if (bg->getThisisColor() != isColor || bg->getCenterfold() != (k[1] == "true") ||
      bg->getTiled() != (k[2] == "true") || !(bg->getFileName() == k[0]))
    return false;
  // The colour only tells colour backgrounds apart; it is kept in 8 bits a component.
  if (!isColor) return true;
  // The colour travels as decimal text: "255" is compared as the number 255, while "NOTACOLOR"
  // stands for white. CreateResource must read it the same way, or a background would not match
  // the key that made it.
  const int colour = k[3] == "NOTACOLOR" ? 0xFFFFFF : std::atoi(k[3].GetUtf8().c_str());
  return StringFunc::ColortoInt(bg->getColor()) == colour;
}

CSharedResource* CPageBackgroundMgr::CreateResource(unsigned char dropFlag, CStringList& key) {
  const std::vector<PPx::CFString> k = KeyItems(key);
  const int colour = k[3] == "NOTACOLOR" ? 0xFFFFFF : std::atoi(k[3].GetUtf8().c_str());
  return new CPageBackground(this, dropFlag, k[0], k[1] == "true", k[2] == "true", colour,
                             k[4] == "true");
}

bool CPageBackgroundMgr::IsDefault(CSharedResource* resource) const {
  return resource && (resource == m_LeftDefault || resource == m_RightDefault ||
                      resource == m_CenterfoldDefault);
}

void CPageBackgroundMgr::setDefaultBkgnd(CViewdoc* flipdoc) {
  auto* doc = dynamic_cast<CFlipdoc*>(flipdoc);
  if (!doc || !doc->getOpf() || !doc->getView()) return;
  const PPx::CFString base = doc->getOpf()->getDocBase();
  CBookAttributes* book = doc->getBookAttribute();
  struct Kind {
    CBackground* setting;
    CPageBackground** slot;
    bool centerfold;
  } kinds[] = {{book->m_pCenterfoldBackground, &m_CenterfoldDefault, true},
               {book->m_pPageBackground, &m_LeftDefault, false},
               {book->m_pRightPageBackground, &m_RightDefault, false}};
  for (Kind& kind : kinds) {
    // A kind the book does not set keeps its present default.
    if (!kind.setting) continue;
    // The slot is emptied before the old background is removed, so it never points at a removed
    // resource and IsDefault no longer finds it there.
    CPageBackground* old = *kind.slot;
    *kind.slot = nullptr;
    Remove(old);
    PPx::CFString path = kind.setting->getUrl();
    // The full path goes into the key, because the picture is later loaded by that name alone.
    if (CFileInfo(CFAString(path)).IsRelative()) path = FormFullPath(base, path);
    CStringList key;
    MakeKey(key, path, kind.centerfold, kind.setting->getTiled() != 0,
            StringFunc::GetStringFromColor(kind.setting->getBg()), kind.setting->getThisisColor());
    *kind.slot = static_cast<CPageBackground*>(Add(0, key));
  }
}

void CPageBackgroundMgr::ChangeSize(CGeometry* geometry) {
  if (!geometry) return;
  // Stored before the loop and kept for LayoutSize, so backgrounds created after this change also
  // get the current size.
  m_SpreadWidth = geometry->m_BookWidth;
  m_PageWidth = geometry->m_PageWidth;
  m_PageHeight = geometry->m_PageHeight;
  // Each background, the defaults too, is laid out again at its first use
  // after the change, at the size then current: a resize paints only what
  // the pages drawn next use, and a burst of sizes makes no pictures it
  // throws away.
  for (POSITION pos = m_Resources.GetHeadPosition(); pos;)
    static_cast<CPageBackground*>(m_Resources.GetNext(pos))->ChangeSize(geometry);
}

// Centerfold takes precedence over side, and any side other than the right gets the left default.
CPageBackground* CPageBackgroundMgr::DefaultBkgnd(unsigned char centerfold, ESide side) {
  if (centerfold) return m_CenterfoldDefault;
  return side == eRightSide ? m_RightDefault : m_LeftDefault;
}

// Prepares the default before handing out its image, which still belongs to the background and
// must not be deleted by the caller.
CImage* CPageBackgroundMgr::DefaultImage(unsigned char centerfold, ESide side) {
  CPageBackground* bg = DefaultBkgnd(centerfold, side);
  if (!bg) return nullptr;
  bg->PrepareImage(nullptr);
  return bg->getImage();
}
