/*
 * Builds, loads, draws and prints the thumbnail cells of one overview page. Initialize makes the
 * cells from the content's list, and ThreadedLoad then extracts the pack into the overview cache
 * before it asks cells for pictures, since LoadBmp makes a picture itself when the cache lacks it.
 * The cells have to exist before the first load pass, because extraction matches pack records
 * against them and the pack is handled once. m_LastLoaded links loading to drawing: a partial pass
 * sets it to a cell index, and DrawOnto then repaints just that cell.
 */
#include "viewer/pagetypes/overview/wOverview.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/FileRead.h"
#include "platform/PPxException.h"
#include "viewer/core/Application.h"
#include "viewer/core/BookScope.h"
#include "viewer/core/FAString.h"
#include "viewer/core/FileInfo.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/MD5.h"
#include "viewer/core/Paths.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"
#include "viewer/pagetypes/overview/OvContent.h"
#include "viewer/pagetypes/overview/OvLayout.h"
#include "viewer/pagetypes/overview/Thumbnail.h"

namespace {

PPx::CFString OverviewFolder() {
  CApplication* app = CApplication::getApp();
  return app ? app->getOverviewPath() : PPx::CFString();
}

// Copies the pointers, not the cells, so positions in the vector match list order. The unchecked
// cast relies on Initialize, which adds CThumbnail objects.
std::vector<CThumbnail*> Cells(CObList* items) {
  std::vector<CThumbnail*> cells;
  for (POSITION pos = items->GetHeadPosition(); pos;)
    cells.push_back(static_cast<CThumbnail*>(items->GetNext(pos)));
  return cells;
}

}  // namespace

CwOverview::CwOverview(CObject* page, int relPage)
    : CIdxWidget(page, 2), m_RelativePage(relPage), m_Content(nullptr) {
  // Loaded on the page-loading thread, one picture per pass.
  setWidgetStyle(2);
  // Either cast may give null, for a page of another class or other content. m_Content then stays
  // null, and Initialize makes no cells.
  auto* p = dynamic_cast<CPage*>(page);
  IContent* content = p ? p->getContent() : nullptr;
  m_Content = content ? dynamic_cast<COvContent*>(content->AsObject()) : nullptr;
}

void CwOverview::Initialize(PPx::View* parent, const CGRect& frame, bool visible, bool enabled,
                            std::uint32_t features) {
  CIdxWidget::Initialize(parent, frame, visible, enabled, features);
  // A second call leaves the existing cells alone, so they are not added twice.
  if (!m_Content || !getItems()->IsEmpty()) return;
  const lt::ov::Grid& g = m_Content->Grid();
  CObList* entries = m_Content->getContentList();
  // The starting values form an empty range, first above last, which is also the test for a page
  // without entries.
  int first = 0, last = -1;
  lt::ov::PageRange(g, entries->GetCount(), m_RelativePage, first, last);
  if (first > last) return;
  auto* page = dynamic_cast<CPage*>(getPage());
  CObject* flipdoc = page ? page->getFlipdoc() : nullptr;
  int k = first;
  // k counts through the whole content list, not from 0 on this page, and moves in step with pos.
  // CellFrame is given that list-wide index.
  for (POSITION pos = entries->FindIndex(first); pos && k <= last; ++k) {
    auto* entry = static_cast<IContent*>(entries->GetNext(pos));
    auto* cell = new CThumbnail(entry, flipdoc);
    cell->setTitleHeight(g.titleHeight);
    cell->Initialize(nullptr, lt::ov::CellFrame(g, k), false, true, 0);
    getItems()->AddTail(cell);
  }
}

ELoadStatus CwOverview::ThreadedLoad(ILoadThread* thread) {
  // The pack step ends with m_PackRead set even when there was no pack, it was refused or it could
  // not be read, so later passes go straight to the pictures. The one way round that is a
  // cancelled fetch, which returns first.
  if (!m_PackRead && m_Content) {
    const PPx::CFString url = m_Content->getUrl();
    const PPx::CFString base = m_Content->getDocBase();
    if (!url.IsEmpty() && CFAString(url).Lower() != "empty") {
      m_PackLocation = url;
      if (CFileInfo(CFAString(url)).IsRelative() && !base.IsEmpty())
        m_PackLocation = FormFullPath(base, url);
      // A pack the book may not read gives no pictures.
      if (!base.IsEmpty() &&
          !lt::BookScope::OfBase(base.GetUtf8()).MayRead(m_PackLocation.GetUtf8()))
        m_PackLocation = PPx::CFString();
      // An empty location here means the book may not read the pack; nothing is extracted and the
      // cells load without it.
      if (m_PackLocation.IsEmpty()) {
      } else if (!CFileInfo(CFAString(m_PackLocation)).IsRemoteFile()) {
        ExtractTmbFile(m_PackLocation);
      } else if (thread && !FetchRemotePack()) {
        // Stopped through the cancel flag: the page is loaded again later,
        // pack and all.
        SetCancelled(false);
        // m_PackRead is still false at this point, so the next pass tries the pack again; the
        // cleared flag keeps that pass from being cancelled at once.
        setLoadStatus(eLoadNotLoaded);
        return eLoadNotLoaded;
      }
    }
    m_PackRead = true;
  }

  // Each pass starts again at the first cell and skips loaded ones, so no position has to be kept
  // between passes. With cells 0 and 1 loaded, a pass loads cell 2; if another request is waiting
  // it stores 2 and returns partly loaded, otherwise it goes on to cell 3. Without a thread it
  // runs to the end.
  int i = 0;
  for (CThumbnail* cell : Cells(getItems())) {
    if (!cell->AlreadyLoaded()) {
      cell->LoadBmp();
      if (thread && thread->AnyRequestWaiting(0)) {
        m_LastLoaded = i;
        setLoadStatus(eLoadPartial);
        return eLoadPartial;
      }
    }
    ++i;
  }
  // Back to -1, so that the next drawing covers the whole grid and not one cell.
  m_LastLoaded = -1;
  setLoadStatus(eLoadLoaded);
  return eLoadLoaded;
}

// True means "not cancelled", not "fetched": a missing folder or a failed download also gives
// true, and the page then loads without the pack.
bool CwOverview::FetchRemotePack() {
  const PPx::CFString folder = OverviewFolder();
  if (folder.IsEmpty()) return true;
  // Hashing the location gives a plain file name, whatever characters the URL holds.
  PPx::CFString name = CMD5().getMD5Value(m_PackLocation);
  name.AppendString(".tmb");
  PPx::CFString path = FormFullPath(folder, name);
  bool* cancel = IsCancelled();
  bool fetched = false;
  try {
    fetched = CFlpUtil::DownloadRemoteFileToCache(
        m_PackLocation, path, cancel, kPackConnectMs, kPackTotalMs,
        (long long)lt::ov::kMaxPackBytes,
        lt::BookScope::OfBase(m_Content ? m_Content->getDocBase().GetUtf8() : std::string())
            .MayGo());
  } catch (const PPx::OSError&) {
    fetched = false;  // the cache file could not be written: no pack
  }
  // Tested before fetched, so a cancelled download is never extracted, and whatever part of it was
  // written is removed.
  if (cancel && *cancel) {
    ::unlink(path.GetUtf8().c_str());
    return false;
  }
  // The downloaded pack is needed just for this call; the extracted pictures are files of their
  // own, so the pack is deleted afterwards.
  if (fetched) ExtractTmbFile(path);
  ::unlink(path.GetUtf8().c_str());
  return true;
}

void CwOverview::ExtractTmbFile(PPx::CFString& path) {
  if (path.IsEmpty()) return;
  // The shared pointer keeps the bytes alive while ExtractTmbFromBuffer works on them. A null or
  // empty result ends the extraction quietly.
  std::shared_ptr<std::string> bytes = lt::io::ReadSmallFile(path.GetUtf8(), lt::ov::kMaxPackBytes);
  if (!bytes || bytes->empty()) return;
  ExtractTmbFromBuffer(reinterpret_cast<const unsigned char*>(bytes->data()), bytes->size());
}

void CwOverview::ExtractTmbFromBuffer(const unsigned char* bytes, std::size_t size) {
  if (!bytes || size < 1 || !m_Content) return;
  const PPx::CFString folder = OverviewFolder();
  if (folder.IsEmpty()) return;
  const std::vector<CThumbnail*> cells = Cells(getItems());
  // The list index of this page's first cell: with 12 cells a page and m_RelativePage 2 it is 24.
  // The index the callback receives counts from 0 within this page's cells.
  const int first = m_Content->Grid().perPage * m_RelativePage;
  lt::ov::WalkPack(bytes, size, first, int(cells.size()),
                   [&](int cell, const unsigned char* data, std::size_t n) {
                     PPx::CFString url;
                     if (!cells[cell]->IsContentUrl(url) || url.IsEmpty()) return;
                     auto* entry = dynamic_cast<CContentUrl*>(cells[cell]->getContent());
                     if (!entry) return;
                     // An MD5 name: it cannot leave the folder.
                     const PPx::CFString file = FormFullPath(folder, entry->ThumbnailFileName());
                     // A failed write is logged and costs this one picture; the callback returns
                     // normally.
                     if (!lt::ov::WriteWholeFile(file.GetUtf8(), data, n))
                       g_debug("overview: cannot write %s", file.GetUtf8().c_str());
                   });
}

void CwOverview::DrawOnto(CCanvas* canvas, Point origin) {
  if (!canvas) return;
  // The own canvas is the widget's view, redrawn after each load pass: while
  // a load is under way only the cell that pass loaded is drawn there, so
  // pictures appear one by one. The view draws in its own coordinates, so
  // the origin it gives is the widget's top-left corner as it stands.
  if (canvas == Canvas() && m_LastLoaded >= 0) {
    const std::vector<CThumbnail*> cells = Cells(getItems());
    if (m_LastLoaded < int(cells.size())) DrawOne(cells[m_LastLoaded], canvas, origin);
    return;
  }
  FullDraw(canvas, origin);
}

void CwOverview::FullDraw(CCanvas* canvas, Point origin) {
  for (CThumbnail* cell : Cells(getItems())) DrawOne(cell, canvas, origin);
}

// Cell frames are relative to the widget, so the widget's origin is added before the sum is cut to
// whole pixels.
void CwOverview::DrawOne(CThumbnail* cell, CCanvas* canvas, Point origin) {
  CGRect f{};
  cell->GetFrame(f);
  cell->DrawToCanvas(int(float(origin.h + f.origin.x)), int(float(origin.v + f.origin.y)), canvas);
}

void CwOverview::PrintOnto(CCanvas* canvas, Point origin, int width, int height) {
  CGRect frame{};
  GetFrame(frame);
  // The frame's sizes are divisors below, so an empty frame has to be turned away here.
  if (!canvas || frame.size.width < 1 || frame.size.height < 1 || width < 1 || height < 1) return;
  const float sx = float(width / frame.size.width), sy = float(height / frame.size.height);
  // The smaller factor keeps the proportions. A 600 x 800 frame printed into 300 x 200 gives 0.5
  // and 0.25, so 0.25 is used.
  const float s = sx <= sy ? sx : sy;
  // Point takes v before h. The margin is scaled too: at 0.25 it is 2.5, so an origin h of 100
  // becomes 102.
  const Point shifted{short(std::trunc(s * 10 + origin.v)), short(std::trunc(s * 10 + origin.h))};
  for (CThumbnail* cell : Cells(getItems())) {
    // Printing does not wait for the load passes; a missing picture is loaded here, on the calling
    // thread.
    if (!cell->AlreadyLoaded()) cell->LoadBmp();
    PrintOne(cell, canvas, shifted, s);
  }
}

// The cell's offset is scaled but the origin is not, as it is already in the canvas's units:
// offset 40 at 0.25 from origin 102 gives 112.
void CwOverview::PrintOne(CThumbnail* cell, CCanvas* canvas, Point origin, double scale) {
  CGRect f{};
  cell->GetFrame(f);
  cell->PrintToCanvas(int(std::trunc(origin.h + f.origin.x * scale)),
                      int(std::trunc(origin.v + f.origin.y * scale)), canvas, scale);
}

// A null item or one of another class fails the cast and cannot be zoomed.
bool CwOverview::CanZoomItem(CIdxObject* item) {
  auto* cell = dynamic_cast<CThumbnail*>(item);
  return cell && cell->CanZoomPage();
}
