#include "viewer/markup/MMItem.h"

#include <gtk/gtk.h>

#include <cmath>

#include "viewer/core/Canvas.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/markup/MediaMask.h"
#include "viewer/markup/wFlp.h"

namespace {

// The note icon of audio items, from the program's resources.
std::unique_ptr<CImage> LoadMusicIcon() {
  PPx::CFString path = StringFunc::GetDefaultMusicImage(StringFunc::GetCurrentBundleResourcePath());
  auto icon = std::make_unique<CImage>();
  if (!icon->Load(path, nullptr)) return nullptr;
  return icon;
}

Rect Moved(Rect r, double dx, double dy) {
  return Rect{short(std::trunc(r.top + dy)), short(std::trunc(r.left + dx)),
              short(std::trunc(r.bottom + dy)), short(std::trunc(r.right + dx))};
}

}  // namespace

WindowRef CMMItem::ParentWindow() const {
  auto* flp = dynamic_cast<CpwFlp*>(m_Parent);
  if (!m_Parent) return nullptr;
  if (WindowRef window = m_Parent->GetOwnerWindow()) return window;
  return flp ? flp->GetMainWindowRef() : nullptr;
}

std::string CMMItem::RetrieveMovieUri() {
  CFAString path = m_Path;
  auto* flp = dynamic_cast<CpwFlp*>(m_Parent);
  if (CFileInfo(path).IsRemoteFile() && GetCurrentBookProxyProperty(ParentWindow())) {
    PPx::CFString url(path), cache = GetCacheFilename(url, false);
    path = CFAString(cache);
    if (!CFileInfo(path).IsFile()) {
      bool* cancel = flp ? flp->IsCancelled() : nullptr;
      CFlpUtil::DownloadRemoteFileToCache(url, cache, cancel);
      if (cancel && *cancel) return std::string();
    }
  }
  if (CFileInfo(path).IsRemoteFile()) return path.ConvertToInternetUrl().GetUtf8();
  if (!CFileInfo(path).IsFile()) return std::string();
  gchar* absolute = g_canonicalize_filename(path.GetUtf8().c_str(), nullptr);
  gchar* uri = g_filename_to_uri(absolute, nullptr, nullptr);
  g_free(absolute);
  std::string result = uri ? uri : "";
  g_free(uri);
  return result;
}

// ---- audio ----

CAudioItem::~CAudioItem() {
  m_Mask.reset();
  Remove();
}

void CAudioItem::RetrieveMovie() {
  const std::string uri = RetrieveMovieUri();
  if (!uri.empty()) m_Movie = AudioStream::Create(uri);
}

void CAudioItem::StartToPlay() {
  if (!m_Movie) return;
  if (!IsInstalled()) Install(0.1, 0.3);
  m_Movie->SetVolume(1.0);
  m_Movie->Start();
}

void CAudioItem::Stop() {
  if (m_Movie) m_Movie->Stop();
}

void CAudioItem::SetMask() {
  if (m_Mask) return;
  m_Mask = std::make_unique<CAudioMask>(this, ParentWindow());
  m_Mask->Show();
}

void CAudioItem::RemoveMask() { m_Mask.reset(); }

void CAudioItem::DoTimer() {
  if (m_Movie && !m_Movie->IsDone()) return;
  if (m_Mask) {
    m_Mask->Hide();
    RemoveMask();
  }
  Remove();
  // The page forgets its active clip; this may be the last use of this.
  if (auto* flp = dynamic_cast<CpwFlp*>(m_Parent))
    if (flp->GetActiveMMedia() == this) flp->SetActiveMMedia(nullptr);
}

void CAudioItem::Draw(CCanvas* canvas, Point point, CGRect frame, unsigned char useOriginal) {
  if (!canvas || !canvas->Port() || !CFlpUtil::IsRectValid(getCurrentBound())) return;
  const Rect target = Moved(useOriginal ? m_OriginalBound : getCurrentBound(),
                            point.h + frame.origin.x, point.v + frame.origin.y);
  std::unique_ptr<CImage> icon = LoadMusicIcon();
  if (!icon) return;
  CImage mask;
  icon->GetMask(RGBColor{65535, 65535, 65535}, &mask);
  Rect maskBounds{};
  mask.GetBounds(maskBounds);
  icon->CopyImageWithMask(canvas->Port(), mask.GetMacGWorld(), target, maskBounds, srcCopy,
                          nullptr);
}

void CAudioItem::Print(CCanvas* canvas, Point point, double scale) {
  if (!canvas || !canvas->Port() || !CFlpUtil::IsRectValid(getCurrentBound())) return;
  const Rect b = getCurrentBound();
  const Rect target{
      short(std::trunc(b.top * scale + point.v)), short(std::trunc(b.left * scale + point.h)),
      short(std::trunc(b.bottom * scale + point.v)), short(std::trunc(b.right * scale + point.h))};
  std::unique_ptr<CImage> icon = LoadMusicIcon();
  if (!icon) return;
  CImage mask;
  icon->GetMask(RGBColor{65535, 65535, 65535}, &mask);
  Rect maskBounds{};
  mask.GetBounds(maskBounds);
  icon->CopyImageWithMask(canvas->Port(), mask.GetMacGWorld(), target, maskBounds, srcCopy,
                          nullptr);
}
