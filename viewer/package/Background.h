// A background setting: a plain colour when the plain-colour flag is set, else
// the texture image at its path, drawn tiled when the tiled flag is set.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingTypes.h"

class CBackground : public CAttributeItem {
 public:
  CBackground(_EYesNo fromContext, RGBColor colour, PPx::CFString url, bool tiled, bool isColour)
      : CAttributeItem(fromContext),
        m_Bg(colour),
        m_Url(url),
        m_Tiled(tiled ? 1 : 0),
        m_ThisisColor(isColour) {}
  ~CBackground() override = default;

  void setAttribute(CAttributeItem* other) override {
    auto* bg = dynamic_cast<CBackground*>(other);
    if (!bg) return;
    CAttributeItem::setAttribute(other);
    setTiled(bg->m_Tiled);
    m_Url = bg->m_Url;
    m_Bg = bg->m_Bg;
    m_ThisisColor = bg->m_ThisisColor;
  }

  RGBColor getBg() const { return m_Bg; }
  PPx::CFString getUrl() const { return m_Url; }
  unsigned char getTiled() const { return m_Tiled; }
  bool getThisisColor() const { return m_ThisisColor; }

  void setBg(RGBColor colour) { m_Bg = colour; }
  void setUrl(PPx::CFString url) { m_Url = url; }
  void setTiled(unsigned char tiled) { m_Tiled = tiled != 0 ? 1 : 0; }
  void setThisisColor(bool isColour) { m_ThisisColor = isColour; }

 private:
  RGBColor m_Bg;
  PPx::CFString m_Url;
  unsigned char m_Tiled;
  bool m_ThisisColor;
};
