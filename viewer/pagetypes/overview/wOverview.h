// CwOverview: the widget of one page of the thumbnail overview: its share of
// the cells, the book's thumbnail pack handled once (that page's pictures
// extracted into the overview cache), one cell's picture loaded per load
// pass, and the grid drawn and printed.
#pragma once
#include <cstddef>

#include "viewer/pagetypes/idx/IdxWidget.h"

class COvContent;
class CThumbnail;

class CwOverview : public CIdxWidget {
 public:
  // The limits of fetching a remote pack, in milliseconds.
  static constexpr long kPackConnectMs = 10000;
  static constexpr long kPackTotalMs = 30000;

  // The widget of overview page relPage; loaded on the loading thread.
  CwOverview(CObject* page, int relPage);
  ~CwOverview() override = default;

  // The base set-up, then the page's cells.
  void Initialize(PPx::View* parent, const CGRect& frame, bool visible, bool enabled,
                  std::uint32_t features) override;
  // Every cell; on the widget's own canvas, while a load is under way, only
  // the cell the latest pass loaded.
  void DrawOnto(CCanvas* canvas, Point origin) override;
  // The grid scaled into width x height, a 10-point margin at the top left;
  // cells without their picture load it first.
  void PrintOnto(CCanvas* canvas, Point origin, int width, int height) override;
  // The pack on the first pass, then one cell's picture per pass (partly
  // loaded) until every cell has one (loaded). A remote pack whose fetch was
  // cancelled leaves the page not loaded, to be loaded again later.
  ELoadStatus ThreadedLoad(ILoadThread* thread) override;

  void FullDraw(CCanvas* canvas, Point origin);
  void DrawOne(CThumbnail* cell, CCanvas* canvas, Point origin);
  void PrintOne(CThumbnail* cell, CCanvas* canvas, Point origin, double scale);
  // Extracts this page's pictures from the pack file at path.
  void ExtractTmbFile(PPx::CFString& path);
  // Extracts this page's pictures from a pack in memory: each record with
  // data that belongs to one of the page's cells is written to that cell's
  // file in the overview cache.
  void ExtractTmbFromBuffer(const unsigned char* bytes, std::size_t size);

  int getRelativePage() const { return m_RelativePage; }
  // The list index of the cell the latest pass loaded; -1 when no load is
  // under way.
  int getLastLoaded() const { return m_LastLoaded; }
  bool getPackRead() const { return m_PackRead; }
  PPx::CFString getPackLocation() const { return m_PackLocation; }
  COvContent* getOvContent() const { return m_Content; }

 protected:
  bool CanZoomItem(CIdxObject* item) override;

 private:
  // Downloads the remote pack, within the limits above and the widget's
  // cancel flag, and extracts it. False when the fetch was cancelled.
  bool FetchRemotePack();

  int m_RelativePage;
  COvContent* m_Content;
  int m_LastLoaded = -1;
  bool m_PackRead = false;
  PPx::CFString m_PackLocation;
};
