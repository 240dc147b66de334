// Our reading of a corpus of RTF documents against an independent reader,
// unrtf: the same text (white space collapsed) as "unrtf --text", and the
// same bold, italic and underline runs as "unrtf --html". Sizes are not
// compared: unrtf maps them to HTML steps.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Encoding.h"
#include "tests/support/RtfRecorder.h"
#include "viewer/markup/RtfParser.h"

namespace fs = std::filesystem;

namespace {

using lt::test::RtfRecorder;

// Each corpus file is read twice, once by RtfParser through a recorder and once by running unrtf
// as a child process, and both readings end as a text string and a list of styled characters. Both
// sides then pass through the same reduction, Collapse for the text and Runs for the formatting,
// so differences in the amount of white space or in its style do not count. Everything is compared
// as UTF-32 code points up to that step, which lets tags, entities and accented letters be handled
// one element at a time.
struct Styled {
  char32_t c;
  bool bold, italic, underline;
};

// Runs of equal formatting over the visible characters; white space only
// separates words.
struct Run {
  std::string text;
  bool bold, italic, underline;
  bool operator==(const Run&) const = default;
};

// gtest prints a failed comparison through this: bold underlined "word" shows as [bu]word, plain
// text as []word.
std::ostream& operator<<(std::ostream& os, const Run& r) {
  return os << "[" << (r.bold ? "b" : "") << (r.italic ? "i" : "") << (r.underline ? "u" : "")
            << "]" << r.text;
}

// White space; a forced line break reads as a line separator.
bool IsSpace(char32_t c) {
  // The no-break space is included so that an &nbsp; in unrtf's HTML equals an ordinary space.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0xA0 || c == 0x2028;
}

std::string Utf8(char32_t c) {
  char buf[8];
  // g_unichar_to_utf8 writes at most six bytes and no terminating zero, so the string is built
  // from the returned length.
  int n = g_unichar_to_utf8(static_cast<gunichar>(c), buf);
  return std::string(buf, static_cast<size_t>(n));
}

std::vector<Run> Runs(const std::vector<Styled>& chars) {
  std::vector<Run> runs;
  bool space = false;
  for (const Styled& s : chars) {
    if (IsSpace(s.c)) {
      space = true;
      continue;
    }
    // A space at a change of formatting is dropped: bold "a " before plain "b" and bold "a" before
    // plain " b" both give [b]a, []b. The two readers may therefore style the space between
    // differently. Leading white space goes the same way, since the first visible character opens
    // a run.
    if (runs.empty() || runs.back().bold != s.bold || runs.back().italic != s.italic ||
        runs.back().underline != s.underline) {
      runs.push_back({"", s.bold, s.italic, s.underline});
    } else if (space) {
      runs.back().text += ' ';
    }
    space = false;
    runs.back().text += Utf8(s.c);
  }
  return runs;
}

std::string Collapse(const std::u32string& text) {
  std::string out;
  bool space = false;
  for (char32_t c : text) {
    if (IsSpace(c)) {
      space = true;
      continue;
    }
    // A space is written only ahead of a following character and never first, so "  a \n b "
    // becomes "a b" with nothing to trim at the end.
    if (space && !out.empty()) out += ' ';
    space = false;
    out += Utf8(c);
  }
  return out;
}

std::u32string ToUtf32(const std::string& utf8) {
  std::u32string s;
  // Needs valid UTF-8, because g_utf8_next_char steps by the lead byte alone; the callers pass
  // text that came from EncodeUtf8. Reading stops at the first zero byte.
  for (const char* p = utf8.c_str(); *p; p = g_utf8_next_char(p)) s += g_utf8_get_char(p);
  return s;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// unrtf's output for one mode, as UTF-8; empty and a failure on error.
std::string Unrtf(const std::string& mode, const fs::path& file) {
  gchar* program = g_find_program_in_path("unrtf");
  if (!program) {
    ADD_FAILURE() << "unrtf is not installed (it is listed in .ci/packages.txt)";
    return {};
  }
  std::string path = file.string();
  // No shell is involved, so spaces in the path need no quoting. The flags below do not ask for a
  // PATH search, so the first entry has to be the full path found above.
  gchar* argv[] = {program, const_cast<gchar*>(mode.c_str()), const_cast<gchar*>(path.c_str()),
                   nullptr};
  gchar* out = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool ok = g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_STDERR_TO_DEV_NULL, nullptr, nullptr, &out,
                         nullptr, &status, &error);
  g_free(program);
  if (!ok) {
    ADD_FAILURE() << "unrtf did not run: " << error->message;
    g_error_free(error);
    return {};
  }
  std::string bytes = out ? out : "";
  g_free(out);
  // A bad exit status fails the test, but the output is still returned and compared.
  EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << "unrtf " << mode << " " << path;
  return lt::text::EncodeUtf8(lt::text::DecodeSystem(bytes));
}

// The body of "unrtf --text": the header comment lines and the line that
// ends the header dropped.
std::string UnrtfText(const fs::path& file) {
  std::istringstream in(Unrtf("--text", file));
  std::string line, body;
  bool inBody = false;
  while (std::getline(in, line)) {
    if (!inBody) {
      // If this line never comes, the body stays empty and the comparison with our text fails.
      if (line.rfind("-----------------", 0) == 0) inBody = true;
      continue;
    }
    if (line.rfind("###", 0) == 0) continue;
    // The line end taken by getline is put back, otherwise the last word of one line would join
    // the first of the next.
    body += line + "\n";
  }
  return Collapse(ToUtf32(body));
}

// The characters of the body of "unrtf --html" with the bold, italic and
// underline tags in force.
std::vector<Styled> UnrtfHtml(const fs::path& file) {
  // A corpus file that brings in another named entity fails at the lookup below with the entity's
  // name, and needs an entry here.
  static const std::map<std::string, char32_t> kEntities = {
      {"amp", '&'},      {"lt", '<'},       {"gt", '>'},      {"quot", '"'},    {"nbsp", 0xA0},
      {"eacute", 0xE9},  {"egrave", 0xE8},  {"ucirc", 0xFB},  {"ntilde", 0xF1}, {"uuml", 0xFC},
      {"mdash", 0x2014}, {"ndash", 0x2013}, {"bull", 0x2022}, {"apos", '\''},
  };
  const std::u32string html = ToUtf32(Unrtf("--html", file));
  size_t i = html.find(U"<body>");
  const size_t end = html.find(U"</body>");
  EXPECT_NE(i, std::u32string::npos);
  std::vector<Styled> chars;
  // Depths rather than flags: in <b><b>x</b>y</b> the y is still bold.
  int bold = 0, italic = 0, underline = 0;
  // Without <body> the index starts at the end and the loop does not run; otherwise 6 skips the
  // tag itself. Without </body>, end is npos and the size check stops the loop.
  for (i = i == std::u32string::npos ? html.size() : i + 6; i < end && i < html.size();) {
    if (html[i] == '<') {
      size_t close = html.find('>', i);
      if (close == std::u32string::npos) break;
      std::string tag;
      // The name ends at the first space, so attributes are left out and a tag such as <font
      // size=3> is passed over.
      for (size_t k = i + 1; k < close && html[k] != ' '; ++k)
        tag += static_cast<char>(g_ascii_tolower(static_cast<char>(html[k])));
      if (tag == "b") ++bold;
      if (tag == "/b") --bold;
      if (tag == "i") ++italic;
      if (tag == "/i") --italic;
      if (tag == "u") ++underline;
      if (tag == "/u") --underline;
      // The break keeps neighbouring words apart; its formatting does not matter, as Runs ignores
      // that of white space.
      if (tag == "br" || tag == "p" || tag == "/p") chars.push_back({' ', false, false, false});
      i = close + 1;
      continue;
    }
    char32_t c = html[i++];
    if (c == '&') {
      size_t semi = html.find(';', i);
      std::string name;
      for (size_t k = i; k < semi && k < html.size(); ++k) name += static_cast<char>(html[k]);
      if (!name.empty() && name[0] == '#') {
        // Numeric entities are read as decimal: "#8217" gives U+2019.
        c = static_cast<char32_t>(std::stoul(name.substr(1)));
      } else {
        auto it = kEntities.find(name);
        EXPECT_NE(it, kEntities.end()) << "entity &" << name << ";";
        c = it == kEntities.end() ? '?' : it->second;
      }
      i = semi + 1;
    }
    chars.push_back({c, bold > 0, italic > 0, underline > 0});
  }
  return chars;
}

struct Ours {
  std::string text;
  std::vector<Styled> chars;
};

Ours Read(const fs::path& file) {
  const std::string bytes = ReadFile(file);
  RtfParser parser;
  RtfRecorder recorder;
  parser.parse(CFAString(bytes.c_str()), 0, &recorder);
  Ours ours;
  // The runs are joined before collapsing, so a word split by formatting, "ca" and "t", stays
  // "cat".
  std::u32string all;
  for (const RtfRecorder::Run& run : recorder.Runs()) {
    std::u32string text = ToUtf32(lt::text::EncodeUtf8(run.text));
    all += text;
    for (char32_t c : text)
      ours.chars.push_back({c, run.state.m_Bold, run.state.m_Italic, run.state.m_Underline});
  }
  ours.text = Collapse(all);
  return ours;
}

std::vector<fs::path> Corpus() {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(fs::path(LT_TEST_DATA) / "rtf" / "compare"))
    if (e.path().extension() == ".rtf") files.push_back(e.path());
  // Directory order is unspecified; sorting keeps the order of failures the same between runs.
  std::sort(files.begin(), files.end());
  return files;
}

TEST(RtfUnrtf, TextAndFormattingRunsMatch) {
  const auto files = Corpus();
  // Without a minimum, an empty folder would pass with nothing compared.
  ASSERT_GE(files.size(), 5u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.filename().string());
    const Ours ours = Read(file);
    // Two empty readings would compare equal, so ours must hold some text.
    EXPECT_FALSE(ours.text.empty());
    EXPECT_EQ(ours.text, UnrtfText(file));
    EXPECT_EQ(Runs(ours.chars), Runs(UnrtfHtml(file)));
  }
}

}  // namespace
