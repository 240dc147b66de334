// Margins of a page's content within the page, as fractions of the page's
// height (top, bottom) and width (inner at the spine, outer at the edge); every
// setter keeps its value within 0 .. 0.25.
#pragma once

#include "viewer/package/AttributeItem.h"

class CPageInset : public CAttributeItem {
 public:
  CPageInset(_EYesNo fromContext, double top, double bottom, double inner, double outer,
             bool centerfold);
  ~CPageInset() override = default;

  // Copies the four insets through the limiting setters, not the centerfold flag.
  void setAttribute(CAttributeItem* other) override;

  static double _MIN() { return 0.0; }
  static double _MAX() { return 0.25; }

  double getTop() const { return m_Top; }
  double getBot() const { return m_Bottom; }
  double getInner() const { return m_Inner; }
  double getOuter() const { return m_Outer; }
  void setTop(double value);
  void setBot(double value);
  void setInner(double value);
  void setOuter(double value);

  // A stored value only; the book settings reset it.
  bool getCenterfold() const { return m_Centerfold; }
  void setCenterfold(bool value) { m_Centerfold = value; }

 private:
  double m_Top = 0.0;
  double m_Bottom = 0.0;
  double m_Inner = 0.0;
  double m_Outer = 0.0;
  bool m_Centerfold = false;
};
