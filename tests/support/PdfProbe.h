// Reads back a PDF a test printed: its page count and sizes, and the colour
// of a point of a page rendered at one pixel per point.
#pragma once
#include <cstdint>
#include <string>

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

// Whether two colours differ by at most tolerance in every channel (JPEG
// pages are not exact).
bool NearColour(std::uint32_t a, std::uint32_t b, int tolerance = 24);

}  // namespace lt::test
