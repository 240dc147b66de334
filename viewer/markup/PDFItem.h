// CPDFItem: one page of a PDF file placed on a markup page (kind 2). It
// shares the file's open document through the book view's list, draws and
// prints the page sharp at any size, reports the links on it, searches its
// text and paints search hits into the book view.
#pragma once
#include <poppler.h>

#include <memory>

#include "viewer/markup/Item.h"

class CPDFItem : public CItem {
 public:
  CPDFItem(CFAString url, int page, Rect& bounds, CView* parent);
  ~CPDFItem() override;
  CPDFItem(const CPDFItem&) = delete;
  CPDFItem& operator=(const CPDFItem&) = delete;

  // Opens the file (a remote one through the cache) and reads the page's
  // boxes and links; on the loading thread.
  void Load();
  // True when an open document of the same path was shared.
  bool OpenPDFFile();
  void ReleasePDFFile();
  void LoadLinks();
  // The link under (x, y), in points from the media box's top-left corner.
  bool OnALink(int x, int y, CFAString& url);
  Rect getMediaBox() const { return m_MediaBox; }
  Rect getCropBox() const { return m_CropBox; }
  // The page's turn: 0, 90, 180 or 270 degrees clockwise.
  int getRotation() const { return m_Rotation; }
  // The media box's top edge in the file's points (y upward), from which
  // OnALink measures its y.
  int MediaTop() const;
  CObList* getLinks() const { return m_Links; }
  PopplerDocument* getDocument() const { return m_Doc; }
  CFAString getPath() const { return m_URL; }
  int getPageNumber() const { return m_Page; }

  // Empty: the item is hit-tested through its links only.
  Rect getCurrentBound() override { return Rect{}; }
  void setCurrentBound(Rect, int, int, int, int) override {}
  void GetResizObjPos(int&, int&) override {}
  // Draws at the current bounds, or at the original ones when useOriginal
  // is set (previews), moved by point and the frame's origin.
  void Draw(CCanvas* canvas, Point point, CGRect frame, unsigned char useOriginal) override;
  // Without a markup size the item takes the crop box at 96 dpi, fitted
  // into the page and centred; then it fits the view like every item.
  void HandleObjResize(int width, int height, int initialWidth, int initialHeight) override;
  void HandleObjOrgPos(int, int, int, int) override {}
  // The item's rectangle when the page is printed into width x height
  // instead of the frame.
  virtual void HandlePrintObjResize(int frameWidth, int frameHeight, int width, int height,
                                    Rect* result);
  // Prints into rect moved by point; into the current bounds when rect is
  // 1 pixel or less on a side.
  virtual void Print(CCanvas* canvas, Point point, CGRect rect);
  // Paints a hit (relative to the item's lower-left corner, y upward) into
  // the book view's back buffer.
  void HighLightText(CGRect hit);
  // Appends one hit record for the item's page when the text is found;
  // index is the item's number among its page's PDF items. Always false
  // (the page was searched).
  bool SearchText(int index, bool* stop, CFAString& text, bool caseSensitive, bool wholeWord,
                  CObList& results);

 private:
  void Render(CCanvas* canvas, const Rect& r, Point point, CGRect rect);

  CFAString m_URL;
  int m_Page;
  PopplerDocument* m_Doc = nullptr;
  Rect m_MediaBox{};
  Rect m_CropBox{};
  int m_Rotation = 0;
  CObList* m_Links;
  // The book view's list the document was taken from, through a handle
  // that expires with it; unset until opened.
  std::weak_ptr<CObList> m_PDFList;
};
