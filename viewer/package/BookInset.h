// Margins of the book within the view, as fractions of the view's height (top,
// bottom) and width (each side); every setter keeps its value within 0 .. 0.2.
#pragma once

#include "viewer/package/AttributeItem.h"

class CBookInset : public CAttributeItem {
 public:
  CBookInset(_EYesNo fromContext, double top, double bottom, double side);
  ~CBookInset() override = default;

  void setAttribute(CAttributeItem* other) override;

  static double _MIN() { return 0.0; }
  static double _MAX() { return 0.2; }

  double getTop() const { return m_Top; }
  double getBot() const { return m_Bottom; }
  double getSide() const { return m_Side; }
  void setTop(double value);
  void setBot(double value);
  void setSide(double value);

 private:
  double m_Top = 0.0;
  double m_Bottom = 0.0;
  double m_Side = 0.0;
};
