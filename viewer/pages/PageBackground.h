// Page backgrounds: a picture (stretched or tiled) or a plain colour prepared
// once per size into an off-screen image that page images are filled from,
// shared between pages through the book's background manager by their key
// (path, centerfold, tiled, colour text or "NOTACOLOR", is colour).
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "viewer/package/ContentAttribute.h"
#include "viewer/pages/SharedResource.h"

class CGeometry;
class CImage;
class CPageImage;
class CViewdoc;

class CPageBackground : public CSharedResource {
 public:
  // color is 0xRRGGBB; each component becomes the high byte of its 16-bit one.
  CPageBackground(CSharedResourceMgr* manager, unsigned char dropFlag, PPx::CFString fileName,
                  unsigned char centerfold, unsigned char tiled, int color, bool isColor);
  ~CPageBackground() override;

  // Makes the image ready for the manager's current size; a cancelled remote
  // download leaves it unprepared (and clears the flag) for a later try.
  // Without mayDownload a remote picture not yet in the cache is not fetched:
  // the image shows the fallback colour (white, or the background's colour)
  // and stays unprepared (callers that hold a page lock pass false).
  void PrepareImage(bool* cancel = nullptr, bool mayDownload = true);
  // Paints the background over image, copied from the prepared image. The
  // first fill of a background not yet prepared, at the size it is laid out
  // at, scales a local picture (or paints the colour) straight into image
  // instead: a book's first page on the screen needs no image of its own
  // background. False when there is nothing to paint.
  bool FillImage(CImage* image, bool* cancel = nullptr, bool mayDownload = true);
  // The picture's location when it is remote and not yet fetched into the
  // cache and the background still needs it; else empty.
  PPx::CFString PictureToFetch() const;
  // A prepared background becomes unprepared when its size changed; the next
  // PrepareImage lays it out at the size then current.
  void ChangeSize(CGeometry* geometry);

  PPx::CFString getFileName() const { return m_FileName; }
  bool getThisisColor() const { return m_IsColor; }
  bool getCenterfold() const { return m_Centerfold; }
  bool getTiled() const { return m_Tiled; }
  RGBColor getColor() const { return m_Color; }
  bool getPrepared() const { return m_Prepared; }
  CPageImage* getImage() const { return m_Image; }
  // How many times the picture was drawn into the image.
  int getPrepareCount() const { return m_PrepareCount; }

 private:
  void SizeImage(int width, int height);
  // The size the manager lays the background out at (the image's own when
  // detached from it).
  void LayoutSize(int* width, int* height) const;
  // The colour of a colour background, else white, over the whole image.
  void PaintFallback();
  void PaintColour(CImage* image) const;

  bool m_Centerfold;
  bool m_Tiled;
  PPx::CFString m_FileName;
  RGBColor m_Color;
  bool m_IsColor;
  bool m_Prepared = false;
  CPageImage* m_Image = nullptr;
  int m_PrepareCount = 0;
};

class CPageBackgroundMgr : public CSharedResourceMgr {
 public:
  // The three defaults from the resource folder's pictures. The document is not used.
  explicit CPageBackgroundMgr(CViewdoc* flipdoc);
  ~CPageBackgroundMgr() override = default;

  // Equal keys: the same five fields.
  bool Matches(CSharedResource* resource, CStringList& key) override;
  CSharedResource* CreateResource(unsigned char dropFlag, CStringList& key) override;

  // Replaces the defaults from the book's page, right-page and centerfold settings.
  void setDefaultBkgnd(CViewdoc* flipdoc);
  // The new page sizes: every prepared background of another size becomes
  // unprepared, to be laid out again at its next use.
  void ChangeSize(CGeometry* geometry);
  CPageBackground* DefaultBkgnd(unsigned char centerfold, ESide side);
  CImage* DefaultImage(unsigned char centerfold, ESide side);
  // One of the three current defaults.
  bool IsDefault(CSharedResource* resource) const;

  int getBookWidth() const { return m_SpreadWidth; }
  int getPageWidth() const { return m_PageWidth; }
  int getPageHeight() const { return m_PageHeight; }

  // The five key strings for a background.
  static void MakeKey(CStringList& key, PPx::CFString path, bool centerfold, bool tiled,
                      PPx::CFString colour, bool isColor);

 private:
  int m_SpreadWidth = 0;
  int m_PageWidth = 0;
  int m_PageHeight = 0;
  CPageBackground* m_LeftDefault = nullptr;
  CPageBackground* m_RightDefault = nullptr;
  CPageBackground* m_CenterfoldDefault = nullptr;
};
