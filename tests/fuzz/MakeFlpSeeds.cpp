// Writes the generated seeds of the markup-page fuzz entry into the folder
// named on the command line: the test fixture page whole and cut short, a
// 1 MB line, and an unclosed link on the first line.
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/FlpFixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  auto write = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder + "/" + name, std::ios::binary) << text;
  };
  const std::string fixture = lt::test::FlpFixtureText();
  write("fixture.flp", fixture);
  for (int part = 1; part <= 3; ++part)
    write("fixture_cut" + std::to_string(part) + ".flp",
          fixture.substr(0, fixture.size() * part / 4));
  std::string line = "<IMG SRC=\"a.jpg\" STYLE=\"LEFT: 1; TOP: 2; WIDTH: 3; HEIGHT: 4\" ";
  while (line.size() < (1u << 20)) line += "STYLE= \"LEFT: 1A; TOP: 50%\" 3D-WIDTH=";
  write("long_line.flp", line + ">\n" + fixture);
  write("unclosed_link.flp", "<A HREF=\"#p2\">\n" + fixture);
  return 0;
}
