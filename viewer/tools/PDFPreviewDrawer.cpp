#include "viewer/tools/PDFPreviewDrawer.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "viewer/core/Canvas.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/Image.h"
#include "viewer/core/ObList.h"
#include "viewer/core/Paths.h"
#include "viewer/markup/PDF.h"
#include "viewer/markup/PDFCheck.h"

namespace {

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  const std::size_t n = std::char_traits<char>::length(prefix);
  return text.size() >= n && g_ascii_strncasecmp(text.c_str(), prefix, n) == 0;
}

bool SideInRange(double side) {
  return std::isfinite(side) && side > 0 && side <= PDFPreviewDrawer::kMaxPageSide;
}

// The path of a file address that is not a proper URI: the book view makes
// a preview's address from its path with only the spaces escaped, so a "#"
// or a "%" of a file name stays as it is. Only addresses of this machine.
bool LooseFilePath(const std::string& address, PPx::CFString& path) {
  std::string rest = address.substr(5);  // after "file:"
  if (rest.compare(0, 11, "//localhost") == 0)
    rest.erase(0, 11);
  else if (rest.compare(0, 2, "//") == 0)
    rest.erase(0, 2);
  if (rest.empty() || rest[0] != '/') return false;
  std::string local;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const bool space = rest.compare(i, 3, "%20") == 0;
    local += space ? ' ' : rest[i];
    if (space) i += 2;
  }
  path = PPx::CFString::FromUtf8(local);
  return true;
}

}  // namespace

PDFPreviewDrawer::PDFPreviewDrawer() : m_Files(std::make_shared<CObList>()) {}

PDFPreviewDrawer::~PDFPreviewDrawer() { Unload(); }

void PDFPreviewDrawer::Unload() {
  if (m_Doc) g_object_unref(m_Doc);
  m_Doc = nullptr;
  if (!m_Key.IsEmpty()) CPDFFile::Close(m_Files.get(), m_Key);
  while (!m_Files->IsEmpty()) delete m_Files->RemoveHead();
  m_Key = PPx::CFString();
  m_PageBox = CGRect{};
}

bool PDFPreviewDrawer::Load(CFAString path, int page, std::function<void()> checked) {
  Unload();
  PPx::CFString url = path.StripWhiteSpace();
  const std::string text = url.GetUtf8();
  if (StartsWithNoCase(text, "file:")) {
    // A file address is read where it points, never downloaded.
    gchar* local = g_filename_from_uri(text.c_str(), nullptr, nullptr);
    if (local) {
      url = PPx::CFString::FromUtf8(local);
      g_free(local);
    } else if (!LooseFilePath(text, url)) {
      g_debug("PDF preview: %s names no local file", text.c_str());
      return false;
    }
  } else if (CFileInfo(url).IsRemoteFile() && !StartsWithNoCase(text, "http://") &&
             !StartsWithNoCase(text, "https://")) {
    g_debug("PDF preview: %s is neither a local file nor a web address", text.c_str());
    return false;
  }
  m_Page = page;
  if (checked && CFileInfo(url).IsRemoteFile()) {
    // Fetched beside the main loop, which keeps serving the window; the
    // caller loads again once the file is in the cache.
    PPx::CFString cache = GetCacheFilename(url, false);
    if (!CFileInfo(cache).Exists()) {
      if (!IsFetching() || m_Fetch->GetUrl() != url) {
        m_Fetch.reset();
        const CRemoteFileFetch::Limits limits{lt::pdf::kFetchConnectMs, lt::pdf::kFetchTotalMs,
                                              lt::pdf::kFetchMaxBytes};
        m_Fetch = std::make_unique<CRemoteFileFetch>(url, cache, limits, [url, checked](bool ok) {
          if (ok)
            checked();
          else
            g_debug("PDF preview: %s was not fetched", url.GetUtf8().c_str());
        });
      }
      return false;
    }
    url = cache;
  }
  m_Fetch.reset();
  lt::pdf::PageGeometry geometry;
  CObList links;
  const std::weak_ptr<CObList> list = m_Files;
  const bool loaded = lt::pdf::LoadPage(
      nullptr, false, url, page,
      [&] {
        m_Key = url;
        CPDFFile::Open(m_Files.get(), url, m_Doc);
      },
      m_Doc, list, geometry, &links,
      checked ? std::function<bool(const std::string&)>([&](const std::string& file) {
        return lt::pdf::VerdictNow(file, checked, page) == lt::pdf::Verdict::Usable;
      })
              : nullptr);
  lt::pdf::ClearLinks(&links);
  double w = geometry.crop.size.width, h = geometry.crop.size.height;
  if (geometry.QuarterTurn()) std::swap(w, h);
  if (!loaded || !SideInRange(w) || !SideInRange(h)) {
    if (loaded) g_debug("PDF preview: page box %g x %g refused", w, h);
    Unload();
    return false;
  }
  m_PageBox = CGRect{{0, 0}, {w, h}};
  return true;
}

void PDFPreviewDrawer::Draw(CCanvas* target, CGRect rect) {
  if (!target || !m_Doc || !target->Port()) return;
  const int w = static_cast<int>(rect.size.width), h = static_cast<int>(rect.size.height);
  if (w < 1 || h < 1) return;
  if (m_Page < 1 || m_Page > poppler_document_get_n_pages(m_Doc)) return;
  cairo_t* cr = target->Port()->Cairo();
  if (!cr) return;
  // Straight into the target, clipped to the whole-pixel rectangle: the
  // same pixels as a picture of that size copied there, without making and
  // copying one. One scale for both sides, from the widths; what passes the
  // rectangle's height is cut off.
  const double x = std::trunc(rect.origin.x), y = std::trunc(rect.origin.y);
  const double scale = rect.size.width / m_PageBox.size.width;
  cairo_save(cr);
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  lt::pdf::RenderPage(
      m_Doc, m_Page, cr,
      CGRect{{x, y}, {m_PageBox.size.width * scale, m_PageBox.size.height * scale}});
  cairo_restore(cr);
  if (target->Port()->surface) cairo_surface_mark_dirty(target->Port()->surface);
}

bool PDFPreviewDrawer::GetPreivewImage(CImage* image) {
  if (!image || !m_Doc) return false;
  Rect b{};
  image->GetBounds(b);
  const double W = b.right - b.left, H = b.bottom - b.top;
  if (W < 1 || H < 1) return true;
  const double r = m_PageBox.size.width / m_PageBox.size.height;
  double dw = W, dh = H;
  if (W / H < r)
    dh = W / r;
  else if (W / H > r)
    dw = H * r;
  Draw(image->Canvas(), CGRect{{(W - dw) / 2, (H - dh) / 2}, {dw, dh}});
  return true;
}
