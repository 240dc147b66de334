// The whole numbers from `from` to `to`, both included, in either direction:
// Range(3, 1) is {3, 2, 1}.
#pragma once
#include <vector>

namespace lt::test {

inline std::vector<int> Range(int from, int to) {
  std::vector<int> v;
  for (int i = from;; i += from <= to ? 1 : -1) {
    v.push_back(i);
    if (i == to) break;
  }
  return v;
}

}  // namespace lt::test
