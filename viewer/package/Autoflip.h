// Automatic flipping: on or off, the direction ("forward", "backward",
// "manual"), the interval in milliseconds as text, and what happens at the
// end ("stop", "repeat", "reverse").
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingTypes.h"

// Holds the values as given, without checking the direction or end words or turning the interval
// text, such as "3000", into a number; code that uses them must do so.
class CAutoflip : public CAttributeItem {
 public:
  CAutoflip(_EYesNo fromContext, bool enabled, PPx::CFString direction, PPx::CFString interval,
            PPx::CFString atEnd)
      : CAttributeItem(fromContext),
        m_Enabled(enabled),
        m_Direction(direction),
        m_Interval(interval),
        m_AtEnd(atEnd) {}
  ~CAutoflip() override = default;

  // A null pointer or a group of another class fails the cast and changes nothing, not even the
  // from-context flag. The base call copies that flag; the lines after it copy this class's own
  // values.
  void setAttribute(CAttributeItem* other) override {
    auto* item = dynamic_cast<CAutoflip*>(other);
    if (!item) return;
    CAttributeItem::setAttribute(other);
    m_Enabled = item->m_Enabled;
    m_Direction = item->m_Direction;
    m_Interval = item->m_Interval;
    m_AtEnd = item->m_AtEnd;
  }

  bool getEnabled() const { return m_Enabled; }
  PPx::CFString getFlipDirection() const { return m_Direction; }
  PPx::CFString getFlipInterval() const { return m_Interval; }
  PPx::CFString getAtend() const { return m_AtEnd; }

  // The setters leave the from-context flag alone; a caller that needs it changed must call
  // setFromContext.
  void setEnabled(bool value) { m_Enabled = value; }
  void setFlipDirection(PPx::CFString value) { m_Direction = value; }
  void setFlipInterval(PPx::CFString value) { m_Interval = value; }
  void setAtend(PPx::CFString value) { m_AtEnd = value; }

 private:
  bool m_Enabled;
  PPx::CFString m_Direction;
  PPx::CFString m_Interval;
  PPx::CFString m_AtEnd;
};
