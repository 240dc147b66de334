// RtfColor: the colour table of an RTF document, entries in table order
// (index 0 first), each component 0..255 stored multiplied by 256.
#pragma once
#include <vector>

#include "platform/GraphicsTypes.h"
#include "viewer/core/FAString.h"

class RtfColor {
 public:
  // Reads the table, pos just after the word "colortbl" and its space, up to
  // its closing brace (left unread). Always true.
  bool parse(const CFAString& text, int& pos);
  // Entry index; black outside the table.
  RGBColor getColor(int index) const;
  int GetCount() const { return static_cast<int>(m_Colors.size()); }

  // For writing RTF.
  void addColor(const RGBColor& color) { m_Colors.push_back(color); }
  // Index of the first entry equal to color, -1 when none is.
  int getId(RGBColor color) const;
  // "{\colortbl\red..\green..\blue..;...}".
  CFAString getString() const;
  void version() {}

 private:
  std::vector<RGBColor> m_Colors;
};
