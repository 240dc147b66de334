/*
 * Produces the small overview picture of a URL item and remembers whether it was refreshed since
 * last asked. GenerateThumbnail chooses by extension and MIME type between a drawn page, a stock
 * picture and the item's own image; the latter two are scaled by ThumbnailRect and copied onto a
 * filled frame. Both saves take their name from ThumbnailFileName, so another run with the same
 * document base and URL writes to the same path.
 */
#include "viewer/pages/ContentUrl.h"

#include <algorithm>

#include "platform/Port.h"
#include "viewer/core/Application.h"
#include "viewer/core/BookScope.h"
#include "viewer/core/FAString.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/Image.h"
#include "viewer/core/MD5.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/pages/PluginPageFactory.h"

CContentUrl::CContentUrl(PPx::CFString name, PPx::CFString docBase, PPx::CFString url,
                         PPx::CFString mime, PPx::CFString extra, IPluginPageFactory* factory)
    : CContent(std::move(name), factory),
      m_DocBase(std::move(docBase)),
      m_Url(std::move(url)),
      m_Mime(std::move(mime)),
      m_Extra(std::move(extra)) {
  // Asked again now that the URL and MIME type are known.
  if (IPluginPageFactory* f = GetPageFactory())
    m_Attribute.setPreferredSide(f->GetPreferredSide(this));
}

void CContentUrl::RefreshThumbnail() {
  // Leaves the counters exactly one apart, so several refreshes in a row are reported once: from 0
  // and 0, two calls give seen 1 and generation 2, and the next query returns true and sets seen
  // to 2.
  m_ThumbSeen = m_ThumbGeneration;
  ++m_ThumbGeneration;
}

bool CContentUrl::ThumbnailRefreshed() {
  if (m_ThumbSeen == m_ThumbGeneration) return false;
  m_ThumbSeen = m_ThumbGeneration;
  return true;
}

PPx::CFString CContentUrl::ThumbnailFileName() {
  PPx::CFString full = FormFullPath(m_DocBase, m_Url);
  if (full.IsEmpty()) full = m_Url;
  PPx::CFString name = CMD5().getMD5Value(full);
  name.AppendString(".bmp");
  return name;
}

// Shrinks but never enlarges. A 200 x 100 picture starts as 72 x 70 with ratio 2, its height drops
// to 36, and the result is top 17, left 0, bottom 53, right 72. A 20 x 10 picture keeps its size.
Rect CContentUrl::ThumbnailRect(int pictureWidth, int pictureHeight) {
  if (pictureWidth <= 0 || pictureHeight <= 0) return Rect{};
  int w = std::min(kThumbWidth, pictureWidth);
  int h = std::min(kThumbHeight, pictureHeight);
  const double ratio = double(pictureWidth) / double(pictureHeight);
  if (h * ratio > w) h = int(w / ratio);
  if (w / ratio > h) w = int(h * ratio);
  const int top = (kThumbHeight - h) / 2;
  const int left = (kThumbWidth - w) / 2;
  return Rect{short(top), short(left), short(top + h), short(left + w)};
}

void CContentUrl::GenerateThumbnail(CObject* flipdoc) {
  if (m_Url.IsEmpty() || m_Url == "Empty") return;
  CApplication* app = CApplication::getApp();
  PPx::CFString folder = app ? app->getOverviewPath() : PPx::CFString();
  if (folder.IsEmpty()) return;

  PPx::CFString source = FormFullPath(m_DocBase, m_Url);
  PPx::CFString extension = GetExtension(source);
  if (!extension.IsEmpty()) extension = CFAString(extension).Mid(1, -1);
  extension = CFAString(extension).Lower();

  // Markup pages are drawn by their own page type over the frame colour.
  if (extension == "flp") {
    auto* thumbnail = new CImage(kThumbWidth, kThumbHeight, 0);
    StringFunc::getFlpImage(this, flipdoc, StringFunc::ColortoInt(kThumbFrame), thumbnail);
    PPx::CFString path = FormFullPath(folder, ThumbnailFileName());
    thumbnail->Save(path, true, FourCC("BMPf"), 512);
    delete thumbnail;
    return;
  }

  // An empty extension counts as a web page. The bundled picture replaces the source here, so the
  // scope check and the fetch below do not apply to it.
  if (extension == "html" || extension == "htm" || extension.IsEmpty() || m_Mime == "text/html") {
    source = StringFunc::GetCurrentBundleResourcePath();
    source.AppendString("webthumb.jpg");
  } else if (!m_DocBase.IsEmpty()) {
    // The item's picture only where its book may reach, redirects included.
    const lt::BookScope scope = lt::BookScope::OfBase(m_DocBase.GetUtf8());
    if (!scope.MayRead(source.GetUtf8())) return;
    if (CFileInfo(CFAString(source)).IsRemoteFile() &&
        !CImage::Fetch(source, nullptr, scope.MayGo()))
      return;
  }
  CImage picture;
  if (!picture.Load(source, nullptr)) return;
  Rect bounds;
  picture.GetBounds(bounds);
  const Rect target = ThumbnailRect(bounds.right - bounds.left, bounds.bottom - bounds.top);
  // A very flat picture can shrink to nothing: 1000 x 1 gives the height int(0.072), which is 0.
  if (target.bottom <= target.top || target.right <= target.left) return;

  auto* thumbnail = new CImage(kThumbWidth, kThumbHeight, 0);
  {
    lt::gfx::PortSaver saver;
    lt::gfx::SetPort(thumbnail->GetMacGWorld());
    lt::gfx::RGBForeColor(kThumbFrame);
    lt::gfx::PaintRect(Rect{0, 0, kThumbHeight, kThumbWidth});
    // QuickDraw tints a srcCopy with the current colours, so black on white must be set again
    // after the frame is painted.
    lt::gfx::RGBForeColor(RGBColor{0, 0, 0});
    lt::gfx::RGBBackColor(RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
    picture.CopyImage(thumbnail->GetMacGWorld(), target, srcCopy, nullptr);
  }
  PPx::CFString path = FormFullPath(folder, ThumbnailFileName());
  thumbnail->Save(path, true, FourCC("BMPf"), 512);
  delete thumbnail;
}
