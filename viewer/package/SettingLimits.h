// The limiting rule shared by the setting groups that keep values within
// fixed bounds.
#pragma once

#include <cmath>

namespace lt::settings {

// Stores the value, brings it down to the maximum when above, then up to the
// minimum when below; both comparisons are strict. A value that is no number
// at all becomes the minimum, so no group ever holds one.
inline double Limit(double value, double minimum, double maximum) {
  if (std::isnan(value)) return minimum;
  if (value > maximum) value = maximum;
  if (minimum > value) value = minimum;
  return value;
}

inline int Limit(int value, int minimum, int maximum) {
  if (value > maximum) return maximum;
  if (value < minimum) return minimum;
  return value;
}

}  // namespace lt::settings
