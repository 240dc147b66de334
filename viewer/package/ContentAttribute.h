// The page settings of one content as the rest of the viewer sees them
// (IContent::Attribute), and the page side a content prefers.
#pragma once

#include <cstdint>

#include "viewer/core/ObList.h"
#include "viewer/package/SettingTypes.h"

// A page side: 0 left, 1 right, 2 no preference.
enum ESide : int32_t { eLeftSide = 0, eRightSide = 1, eNoSide = 2 };

class CBackground;
class CPageBookmark;

class IContentAttribute : public CObject {
 public:
  IContentAttribute() = default;
  ~IContentAttribute() override = default;

  virtual bool getIndex() = 0;
  virtual void setIndex(bool index) = 0;
  virtual PPx::CFString getMusic() = 0;
  virtual void setMusic(PPx::CFString music) = 0;
  virtual ESide getPreferredSide() = 0;
  virtual void setPreferredSide(ESide side) = 0;
  virtual bool getCenterfold() = 0;
  virtual void setCenterfold(bool centerfold) = 0;
  virtual CBackground* getBackground() = 0;
  virtual void setBackground(PPx::CFString texture, bool tiled) = 0;
  virtual void setBackground(RGBColor colour) = 0;
  virtual CPageBookmark* getBookmark() = 0;
  virtual void setBookmark(CPageBookmark* bookmark) = 0;
  virtual bool getPrimaryLoop() = 0;
  virtual void setPrimaryLoop(bool loop) = 0;
  virtual bool getSecondaryLoop() = 0;
  virtual void setSecondaryLoop(bool loop) = 0;
  virtual CStringList* getPrimaryList() = 0;
  virtual CStringList* getSecondaryList() = 0;
  virtual int getAutoflipType() = 0;
  virtual void setAutoflipType(int type) = 0;
};
