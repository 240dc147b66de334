// The content of one package item: its URL as the package writes it, the
// document base it resolves against, its MIME type, and the small picture of
// it that the overview page shows (a 72 x 70 BMP in the overview folder).
#pragma once
#include "viewer/pages/Content.h"

// The second interface of URL contents.
class IContentUrl : public CObject {
 public:
  ~IContentUrl() override = default;
  virtual PPx::CFString GetUrl() = 0;
  virtual PPx::CFString getUrl() { return GetUrl(); }
  virtual void RefreshThumbnail() = 0;
  // True once after each RefreshThumbnail.
  virtual bool ThumbnailRefreshed() = 0;
};

class CContentUrl : public CContent, public IContentUrl {
 public:
  // Thumbnail size and frame colour.
  static constexpr int kThumbWidth = 72;
  static constexpr int kThumbHeight = 70;
  static constexpr RGBColor kThumbFrame{0x6600, 0x6600, 0};

  CContentUrl(PPx::CFString name, PPx::CFString docBase, PPx::CFString url, PPx::CFString mime,
              PPx::CFString extra, IPluginPageFactory* factory);

  PPx::CFString Name() override { return PPx::CFString(); }
  PPx::CFString getType() override { return "ContentUrl"; }
  CContentUrl* GetContentUrl() override { return this; }

  PPx::CFString GetUrl() override { return m_Url; }
  void RefreshThumbnail() override;
  bool ThumbnailRefreshed() override;
  // Writes the content's thumbnail into the overview folder; flipdoc is the
  // book document. Nothing is written for the URLs "" and "Empty" or when the
  // picture cannot be loaded.
  virtual void GenerateThumbnail(CObject* flipdoc);
  virtual void setUrl(PPx::CFString url) { m_Url = std::move(url); }

  PPx::CFString getDocBase() const { return m_DocBase; }
  PPx::CFString getMime() const { return m_Mime; }
  PPx::CFString getURL() const { return m_Url; }
  // The URL itself, not a copy (GetUrl may be overridden; this never is).
  const PPx::CFString& UrlText() const { return m_Url; }
  PPx::CFString getExtra() const { return m_Extra; }

  // The thumbnail's file name: MD5 of the full URL (document base joined
  // with the URL) and ".bmp", so that two books never share a file.
  PPx::CFString ThumbnailFileName();
  // Scales a w x h picture into the thumbnail keeping its proportions; the
  // rectangle it is copied to, centred.
  static Rect ThumbnailRect(int pictureWidth, int pictureHeight);

 protected:
  ~CContentUrl() override = default;

 private:
  PPx::CFString m_DocBase;
  PPx::CFString m_Url;
  PPx::CFString m_Mime;
  PPx::CFString m_Extra;
  int m_ThumbGeneration = 0;
  int m_ThumbSeen = 0;
};
