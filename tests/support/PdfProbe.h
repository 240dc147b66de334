// Reads back a PDF a test printed: its page count and sizes, and the colour
// of a point of a page rendered at one pixel per point.
#pragma once
#include <cstdint>
#include <string>

#include "tests/support/Screenshot.h"

namespace lt::test {

class PdfProbe {
 public:
  explicit PdfProbe(const std::string& path);
  ~PdfProbe();
  PdfProbe(const PdfProbe&) = delete;
  PdfProbe& operator=(const PdfProbe&) = delete;

  bool IsOpen() const { return m_Document != nullptr; }
  int PageCount() const;
  // Size of page index (from 0) in points; 0 x 0 for none.
  void PageSize(int index, double& width, double& height) const;
  // 0xRRGGBB at (x, y) points of page index, over white.
  std::uint32_t Colour(int index, double x, double y) const;
  // The colour at the page's centre.
  std::uint32_t CentreColour(int index) const;
  // The bounds (left, top, right, bottom in points) of what is not white on
  // page index; all -1 for a blank page.
  void InkBounds(int index, int& left, int& top, int& right, int& bottom) const;

 private:
  void* m_Document = nullptr;
};

// Whether a printed colour is near the page's own: pictures pass through
// JPEG and the PDF renderer, so each channel may differ a little.
inline bool NearPrinted(std::uint32_t printed, std::uint32_t page) {
  return NearColour(printed, page, 24);
}

}  // namespace lt::test
