/*
 * Defines one markup page whose text, picture boxes and colours all derive from the picture
 * number, so tests can compute what should appear where. The text is built from the same
 * rectangles that FlpFixturePictureRect gives to callers, which keeps the two in step. Writing the
 * page to disk puts the pictures beside it, as its relative names require.
 */
#include "tests/support/FlpFixture.h"

#include <fstream>

#include "tests/support/ImageBook.h"

namespace lt::test {

namespace {

std::string Style(int n) {
  const FlpFixtureRect r = FlpFixturePictureRect(n);
  return "STYLE=\"position:absolute; LEFT: " + std::to_string(r.left) +
         "; TOP: " + std::to_string(r.top) + "; WIDTH: " + std::to_string(r.right - r.left) +
         "; HEIGHT: " + std::to_string(r.bottom - r.top) + "\"";
}

std::string Picture(int n) {
  return "<IMG SRC=\"p" + std::to_string(n) + ".bmp\" " + Style(n) + ">";
}

}  // namespace

// Picture 4 falls in column 1, row 1, giving left 325, top 225, right 575 and bottom 375. The last
// row ends at 575, clear of the text box at 700.
FlpFixtureRect FlpFixturePictureRect(int n) {
  // Two columns of three pictures, each 250 x 150, above the text box.
  const int column = (n - 1) % 2, row = (n - 1) / 2;
  const int left = 25 + column * 300, top = 25 + row * 200;
  return FlpFixtureRect{top, left, top + 150, left + 250};
}

std::uint32_t FlpFixtureColour(int n) {
  static const std::uint32_t colours[] = {0xD02020, 0x20A020, 0x2020D0,
                                          0xD0D020, 0x20D0D0, 0xD020D0};
  // Numbers above 6 wrap round, but n must be at least 1, as 0 would give index -1.
  return colours[(n - 1) % 6];
}

std::string FlpFixtureText() {
  return "<HTML>\n"
         "<HEAD>\n"
         "<STYLE TYPE=\"text/css\"> BODY { LEFT: 0; TOP: 0; WIDTH: 600; HEIGHT: 800 } </STYLE>\n"
         "</HEAD>\n"
         "<BODY>\n" +
         Picture(1) +
         "\n"
         "<DIV ID=\"box1\" BACKGROUND-COLOR=\"#FFFF00\" STYLE=\"position:absolute; LEFT: 40; "
         "TOP: 700; WIDTH: 520; HEIGHT: 80\">\n"
         "<RTF>{\\rtf1\\ansi\\fs32 Hello {\\b world}\\par Second}</RTF>\n"
         "</DIV>\n" +
         Picture(2) + "\n<A HREF=\"#page3\">" + Picture(3) + "</A>\n" + Picture(4) + "\n" +
         Picture(5) + "\n" + Picture(6) +
         "\n"
         "</BODY>\n";
}

std::string WriteFlpFixturePage(const std::string& folder) {
  for (int n = 1; n <= 6; ++n)
    WriteSolidPicture(folder + "/p" + std::to_string(n) + ".bmp", 50, 40, FlpFixtureColour(n));
  const std::string path = folder + "/fixture.flp";
  // The temporary stream closes at the end of this statement, so the page is flushed before its
  // path is returned.
  std::ofstream(path, std::ios::binary) << FlpFixtureText();
  return path;
}

}  // namespace lt::test
