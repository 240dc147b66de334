// The page settings of one content: background, preferred side, index and
// centerfold flags, a bookmark, page music with loop flags and song lists,
// a preview image and the automatic-flip timing. Embedded in its content.
#pragma once

#include "viewer/package/ContentAttribute.h"

class CContentAttributes : public IContentAttribute {
 public:
  CContentAttributes();
  ~CContentAttributes() override;

  CContentAttributes(const CContentAttributes&) = delete;
  CContentAttributes& operator=(const CContentAttributes&) = delete;

  bool getIndex() override { return m_Index; }
  void setIndex(bool index) override { m_Index = index; }
  PPx::CFString getMusic() override { return m_Music; }
  void setMusic(PPx::CFString music) override { m_Music = music; }
  ESide getPreferredSide() override { return m_PreferredSide; }
  void setPreferredSide(ESide side) override { m_PreferredSide = side; }
  bool getCenterfold() override { return m_Centerfold; }
  void setCenterfold(bool centerfold) override { m_Centerfold = centerfold; }
  CBackground* getBackground() override { return m_Background; }
  // A texture: path and tiled flag set, no longer a plain colour.
  void setBackground(PPx::CFString texture, bool tiled) override;
  // A plain colour; the texture path and tiled flag stay as they were.
  void setBackground(RGBColor colour) override;
  CPageBookmark* getBookmark() override { return m_Bookmark; }
  // Deletes the bookmark held before and takes the new one (may be null).
  void setBookmark(CPageBookmark* bookmark) override;
  bool getPrimaryLoop() override { return m_PrimaryLoop; }
  void setPrimaryLoop(bool loop) override { m_PrimaryLoop = loop; }
  bool getSecondaryLoop() override { return m_SecondaryLoop; }
  void setSecondaryLoop(bool loop) override { m_SecondaryLoop = loop; }
  CStringList* getPrimaryList() override { return m_PrimaryList; }
  CStringList* getSecondaryList() override { return m_SecondaryList; }
  int getAutoflipType() override { return m_AutoflipType; }
  void setAutoflipType(int type) override { m_AutoflipType = type; }

  virtual void setPreview(PPx::CFString preview) { m_Preview = preview; }
  virtual PPx::CFString getPreview() { return m_Preview; }
  virtual bool canPreview();

 private:
  CBackground* m_Background;
  ESide m_PreferredSide = eNoSide;
  bool m_Index = true;
  bool m_Centerfold = false;
  PPx::CFString m_Music;
  PPx::CFString m_Preview;
  CPageBookmark* m_Bookmark = nullptr;
  bool m_PrimaryLoop = true;
  CStringList* m_PrimaryList;
  bool m_SecondaryLoop = true;
  CStringList* m_SecondaryList;
  int m_AutoflipType = -1;
};
