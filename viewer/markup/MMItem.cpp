#include "viewer/markup/MMItem.h"

#include <gtk/gtk.h>

#include <cmath>

#include "platform/PictureDecode.h"
#include "platform/events/EventQueue.h"
#include "platform/ui/WindowLayer.h"
#include "viewer/core/Canvas.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/core/SystemUtils.h"
#include "viewer/flip/CustomFlipview.h"
#include "viewer/markup/MediaMask.h"
#include "viewer/markup/wFlp.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Page.h"

namespace {

// The note icon of audio items, read from the program's resources at every
// use, copied into target with its white left see-through.
void DrawMusicIcon(CCanvas* canvas, const Rect& target) {
  PPx::CFString path = StringFunc::GetDefaultMusicImage(StringFunc::GetCurrentBundleResourcePath());
  CImage icon;
  if (!icon.Load(path, nullptr)) return;
  CImage mask;
  icon.GetMask(RGBColor{65535, 65535, 65535}, &mask);
  Rect maskBounds{};
  mask.GetBounds(maskBounds);
  icon.CopyImageWithMask(canvas->Port(), mask.GetMacGWorld(), target, maskBounds, srcCopy, nullptr);
}

Rect Moved(Rect r, double dx, double dy) {
  return Rect{short(std::trunc(r.top + dy)), short(std::trunc(r.left + dx)),
              short(std::trunc(r.bottom + dy)), short(std::trunc(r.right + dx))};
}

Rect Scaled(Rect r, Point origin, double scale) {
  return Rect{short(std::trunc(r.top * scale + origin.v)),
              short(std::trunc(r.left * scale + origin.h)),
              short(std::trunc(r.bottom * scale + origin.v)),
              short(std::trunc(r.right * scale + origin.h))};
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
      CFlpUtil::DownloadRemoteFileToCache(
          url, cache, cancel, 0, 0, 0,
          flp ? flp->Scope().MayGo() : lt::net::HttpStream::HopCheck());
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
  DrawMusicIcon(canvas, target);
}

void CAudioItem::Print(CCanvas* canvas, Point point, double scale) {
  if (!canvas || !canvas->Port() || !CFlpUtil::IsRectValid(getCurrentBound())) return;
  DrawMusicIcon(canvas, Scaled(getCurrentBound(), point, scale));
}

// ---- video ----

CVideoItem::~CVideoItem() {
  m_Mask.reset();
  m_Poster.reset();
  m_Movie.reset();
}

void CVideoItem::RetrieveMovie() {
  const std::string uri = RetrieveMovieUri();
  if (uri.empty()) return;
  std::unique_ptr<VideoStream> movie = VideoStream::Create(uri);
  if (!movie) return;
  // A cancelled page load stops waiting for the first picture: a stream's
  // server may be slow, and a local movie may take long to decode. The
  // page is read again when it is wanted again.
  auto* flp = dynamic_cast<CpwFlp*>(m_Parent);
  const bool* cancel = flp ? flp->IsCancelled() : nullptr;
  const bool picture = movie->WaitForFirstFrame(kFirstFrameSeconds, cancel);
  // A movie with neither a first picture nor sound is not playable: a click
  // on the item then does nothing. One with sound only plays from its bar.
  m_Playable = picture || (!movie->HasFailed() && movie->HasSound() && !(cancel && *cancel));
  if (!m_Playable) return;
  m_Uri = uri;
  if (cairo_surface_t* frame = picture ? movie->GetFrame() : nullptr) {
    // Kept at no more than the item's size.
    const int fw = cairo_image_surface_get_width(frame);
    const int fh = cairo_image_surface_get_height(frame);
    int w = 0, h = 0;
    if (lt::gfx::FitPictureSize(fw, fh, m_Bound.right - m_Bound.left, m_Bound.bottom - m_Bound.top,
                                lt::gfx::kMaxShownPicturePixels, w, h)) {
      auto kept = std::make_unique<CImage>(short(w), short(h), 32);
      if (cairo_t* cr = kept->BeginCGContext()) {
        cairo_scale(cr, double(w) / fw, double(h) / fh);
        cairo_set_source_surface(cr, frame, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        kept->EndCGContext();
        m_FirstFrame = std::move(kept);
      }
    }
    cairo_surface_destroy(frame);
  }
  // The player goes: it is made again when the movie is played.
}

bool CVideoItem::GetMovieRect(GdkRectangle& rect) {
  const Rect b = getCurrentBound();
  GtkOverlay* host = lt::gfx::GetWindowLayerHost(ParentWindow());
  if (!host) return false;
  // The bounds are the page widget's; the first view up the chain that is
  // on the screen converts them. A page widget of a book has no view of its
  // own: its frame is its place in the book view.
  auto toHost = [&](PPx::View* view, double x, double y) {
    GtkWidget* widget = view ? view->GetSysView() : nullptr;
    int hx = 0, hy = 0;
    if (!widget || !gtk_widget_get_mapped(widget) ||
        !gtk_widget_translate_coordinates(widget, GTK_WIDGET(host), int(std::trunc(x)),
                                          int(std::trunc(y)), &hx, &hy))
      return false;
    rect = GdkRectangle{hx, hy, b.right - b.left, b.bottom - b.top};
    return true;
  };
  double x = b.left, y = b.top;
  for (PPx::View* view = m_Parent; view; view = view->GetSuperView()) {
    if (toHost(view, x, y)) return true;
    CGRect frame{};
    view->GetFrame(frame);
    x += frame.origin.x;
    y += frame.origin.y;
  }
  auto* flp = dynamic_cast<CpwFlp*>(m_Parent);
  CPage* page = flp ? flp->getPage() : nullptr;
  auto* doc = page ? dynamic_cast<CFlipdoc*>(page->getFlipdoc()) : nullptr;
  return doc && toHost(dynamic_cast<CCustomFlipview*>(doc->getView()), x, y);
}

void CVideoItem::SetMask() {
  if (m_Mask || !HasMovie()) return;
  if (!m_Movie) m_Movie = VideoStream::Create(m_Uri);
  if (!m_Movie) {
    m_Failed = true;
    return;
  }
  m_Mask = std::make_unique<CVideoMask>(this, ParentWindow());
  GdkRectangle movie{};
  if (GetMovieRect(movie)) m_Mask->SetMovieRect(movie);
  m_Mask->Show();
}

void CVideoItem::RemoveMask() {
  if (!m_Mask) return;
  m_Mask.reset();
  // A movie that failed while playing is not offered again.
  if (m_Movie && m_Movie->HasFailed()) m_Failed = true;
  m_Movie.reset();
}

void CVideoItem::PostEndOfPlay() {
  if (!m_Parent) return;
  PPx::SysCarbonEvent end(FourCC("QLLP"), 1);
  end.SetParameter(kEventParamPostTarget, typeEventTargetRef, m_Parent->GetRef());
  lt::event::PostEvent(end);
}

void CVideoItem::Draw(CCanvas* canvas, Point point, CGRect frame, unsigned char useOriginal) {
  if (!canvas || !canvas->Port() || !CFlpUtil::IsRectValid(getCurrentBound()) || m_Mask) return;
  const Rect target = Moved(useOriginal ? m_OriginalBound : getCurrentBound(),
                            point.h + frame.origin.x, point.v + frame.origin.y);
  if (!m_Poster && m_FirstFrame) {
    // The movie's first picture at the size of this first target.
    cairo_surface_t* picture = m_FirstFrame->GetMacGWorld()->surface;
    const int w = target.right - target.left, h = target.bottom - target.top;
    if (picture && w > 0 && h > 0 && long(w) * long(h) <= lt::gfx::kMaxShownPicturePixels) {
      cairo_surface_flush(picture);
      auto poster = std::make_unique<CImage>(short(w), short(h), 32);
      if (cairo_t* cr = poster->BeginCGContext()) {
        cairo_scale(cr, double(w) / cairo_image_surface_get_width(picture),
                    double(h) / cairo_image_surface_get_height(picture));
        cairo_set_source_surface(cr, picture, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_paint(cr);
        poster->EndCGContext();
        m_Poster = std::move(poster);
        m_FirstFrame.reset();
      }
    }
  }
  if (m_Poster) m_Poster->CopyImage(canvas->Port(), target, srcCopy);
}

void CVideoItem::Print(CCanvas* canvas, Point point, double scale) {
  if (!canvas || !canvas->Port() || !CFlpUtil::IsRectValid(getCurrentBound()) || !m_Poster) return;
  m_Poster->CopyImage(canvas->Port(), Scaled(getCurrentBound(), point, scale), srcCopy);
}
