// The book view's flipping-speed values (minimum, default, maximum), kept
// within 0 .. 100. Stored values only: flips run at a speed of their own.
#pragma once

#include "viewer/package/AttributeItem.h"
#include "viewer/package/SettingLimits.h"

// Holds three numbers that are written, by the constructor as by a copy, only through the setters,
// which pass each value to Limit with the bounds 0 and 100. Each is limited on its own and not
// compared with the other two.
class CFlippingSpeed : public CAttributeItem {
 public:
  CFlippingSpeed(_EYesNo fromContext, int minimum, int defaultSpeed, int maximum)
      : CAttributeItem(fromContext) {
    setMinimum(minimum);
    setDefault(defaultSpeed);
    setMaximum(maximum);
  }
  ~CFlippingSpeed() override = default;

  void setAttribute(CAttributeItem* other) override {
    // Null or an item of another type leaves this one wholly unchanged, because the cast is tested
    // before the base class copies its part.
    auto* item = dynamic_cast<CFlippingSpeed*>(other);
    if (!item) return;
    CAttributeItem::setAttribute(other);
    setMinimum(item->m_Minimum);
    setDefault(item->m_Default);
    setMaximum(item->m_Maximum);
  }

  static int _MIN() { return 0; }
  static int _MAX() { return 100; }

  int getMinimum() const { return m_Minimum; }
  int getDefault() const { return m_Default; }
  int getMaximum() const { return m_Maximum; }
  void setMinimum(int value) { m_Minimum = lt::settings::Limit(value, _MIN(), _MAX()); }
  void setDefault(int value) { m_Default = lt::settings::Limit(value, _MIN(), _MAX()); }
  void setMaximum(int value) { m_Maximum = lt::settings::Limit(value, _MIN(), _MAX()); }

 private:
  int m_Minimum = 0;
  int m_Default = 0;
  int m_Maximum = 0;
};
