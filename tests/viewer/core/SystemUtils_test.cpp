// System utilities: version levels, languages, the version text, string
// tables with message numbers, and media files.
#include "viewer/core/SystemUtils.h"

#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/LGWorld.h"
#include "platform/app/ProgramPaths.h"
#include "platform/events/EventQueue.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace {

TEST(SystemUtils, VersionLevels) {
  // The levels follow the second hex digit from the right, as 0x1039 gives 3 and 0x102F still
  // gives 2, but 0x1015 gives 0 and not 1.
  struct {
    long version;
    int level;
  } cases[] = {{0x1039, 3}, {0x1049, 4}, {0x1040, 4}, {0x1015, 0},
               {0x1020, 2}, {0x102F, 2}, {0, 0}};
  // The hex manipulator makes a failing case print its version in the base the table is written
  // in.
  for (auto c : cases) EXPECT_EQ(OSVersionLevel(c.version), c.level) << std::hex << c.version;
  EXPECT_GT(GetCurrentOSVersion(), 2);
}

TEST(SystemUtils, LanguageFromLocalizationFolder) {
  struct {
    const char* path;
    CurrentOSLanguage lang;
  } cases[] = {
      {"/x/Contents/Resources/ko.lproj/", kLanguageKorean},
      {"/x/Resources/English.lproj/", kLanguageEnglish},
      {"/x/Resources/zh_TW.lproj/", kLanguageChineseTraditional},
      {"/x/Resources/Dutch.lproj/", kLanguageDutch},
      {"/x/Resources/", kLanguageEnglish},
      {"", kLanguageEnglish},
      {"German.lproj/", kLanguageEnglish},  // at index 0: not counted
  };
  // A path that names no language folder falls back to English, and so does the empty path.
  for (auto c : cases)
    EXPECT_EQ(LanguageFromLocalizationPath(PPx::CFString(c.path)), c.lang) << c.path;
  EXPECT_EQ(GetCurrentOSLanguageString(kLanguageGerman).GetUtf8(), "DEU");
  EXPECT_EQ(GetCurrentOSLanguageString(kLanguageChineseSimplified).GetUtf8(), "CHS");
  // 10 and -1 lie on either side of the known values, so the lookup has to check both ends before
  // it picks a name.
  EXPECT_EQ(GetCurrentOSLanguageString(CurrentOSLanguage(10)).GetUtf8(), "Unknown");
  EXPECT_EQ(GetCurrentOSLanguageString(CurrentOSLanguage(-1)).GetUtf8(), "Unknown");
}

TEST(SystemUtils, VersionTextFromInfoPlist) {
  std::string dir = lt::test::MakeTempDir("plist");
  auto write = [&](const char* name, const std::string& text) {
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before anyone reads it through the returned path.
    std::ofstream(dir + "/" + name) << text;
    return dir + "/" + name;
  };
  auto dict = [](const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" + body +
           "</dict></plist>\n";
  };
  std::string both =
      write("both.plist", dict("<key>CFBundleShortVersionString</key><string>2.5</string>"
                               "<key>CFBundleVersion</key><string>1.0.3</string>"));
  std::string none = write("none.plist", dict("<key>Other</key><string>x</string>"));
  std::string junk = write("junk.plist", "not a property list \x01\xff");
  // The two values are joined by a period, "2.5" and "1.0.3" giving "2.5.1.0.3". The period stays
  // when neither value is found, while a file that does not exist gives an empty text without it.
  EXPECT_EQ(VersionFromInfoPlist(both).GetUtf8(), "2.5.1.0.3");
  EXPECT_EQ(VersionFromInfoPlist(none).GetUtf8(), ".");
  EXPECT_EQ(VersionFromInfoPlist(junk).GetUtf8(), ".");
  EXPECT_EQ(VersionFromInfoPlist(dir + "/missing.plist").GetUtf8(), "");
  EXPECT_EQ(GetCurrentLTVersion().GetUtf8(), "1.0.1");  // the program's own
}

TEST(SystemUtils, StringTableFormat) {
  auto t = ParseStringTable(
      "# comment\n"
      "1 = plain\r\n"
      "2=two\\nlines \\\\ \\t tab\n"
      "  3 =  leading blank kept after the first\n"
      "x = not a number\n"
      "no equals sign\n"
      "\n"
      "4 = caf\xc3\xa9\n"
      "5 = caf\xe9\n"  // not UTF-8: read as Windows-1252
      "1 = later wins\n");
  // Ten lines go in and five items come out: the comment, the blank line, the line without an
  // equals sign and the one with a non-numeric key are dropped, and the second 1 replaces the
  // first.
  ASSERT_EQ(t.size(), 5u);
  EXPECT_EQ(t[1].GetUtf8(), "later wins");
  EXPECT_EQ(t[2].GetUtf8(), "two\nlines \\ \t tab");
  // Just one blank after the equals sign belongs to the syntax. Two were written, so one remains
  // in the text.
  EXPECT_EQ(t[3].GetUtf8(), " leading blank kept after the first");
  EXPECT_EQ(t[4].GetUtf8(), "caf\xc3\xa9");
  // The single byte E9 is é in Windows-1252, so items 4 and 5 end up as the same text.
  EXPECT_EQ(t[5].GetUtf8(), "caf\xc3\xa9");
}

TEST(SystemUtils, MessageNumberPrefixAndMissingStrings) {
  std::string withNumber = GetStringFromResource(2343, 17, true).GetUtf8();
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // number is 43 for table 2343, then the item padded to three digits: 17 becomes 017.
  EXPECT_EQ(withNumber.rfind("43017\n", 0), 0u) << withNumber;
  EXPECT_GT(withNumber.size(), 6u) << "the message text follows the number line";
  // Six characters are cut off, the five digits and the newline, and what remains must equal the
  // text asked for without a number.
  EXPECT_EQ(GetStringFromResource(2343, 17, false).GetUtf8(), withNumber.substr(6));
  // Padding widens short items but never cuts long ones: item 5 gives 43005, and item 1000 gives
  // 471000 with all four digits.
  struct {
    int resource, item;
    const char* prefix;
  } cases[] = {{2343, 5, "43005\n"},
               {2344, 120, "44120\n"},
               {2344, 150, "44150\n"},
               {2343, 99, "43099\n"},
               {2347, 1000, "471000\n"}};
  for (auto c : cases) {
    // None of these items exists: the number line alone.
    EXPECT_EQ(GetStringFromResource(c.resource, c.item, true).GetUtf8(), c.prefix);
    EXPECT_EQ(GetStringFromResource(c.resource, c.item, false).GetUtf8(), "");
  }
  EXPECT_EQ(GetStringFromResource(9999, 1, false).GetUtf8(), "") << "a missing table";
}

// Every item of the English string tables has a German one with the same
// number of arguments: a missing item shows English under a German
// interface.
TEST(SystemUtils, GermanTablesHaveEveryEnglishItem) {
  const std::filesystem::path root = lt::app::ResourceRoot() + "/strings";
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  auto arguments = [](const std::string& text) {
    int n = 0;
    // The search resumes two characters on, past the "%@" just counted, so each placeholder counts
    // once.
    for (std::size_t at = text.find("%@"); at != std::string::npos; at = text.find("%@", at + 2))
      ++n;
    return n;
  };
  int tables = 0;
  for (const auto& entry : std::filesystem::directory_iterator(root / "English.lproj")) {
    if (entry.path().extension() != ".strings") continue;
    ++tables;
    const std::string name = entry.path().filename().string();
    const std::filesystem::path germanPath = root / "German.lproj" / name;
    ASSERT_TRUE(std::filesystem::exists(germanPath)) << name;
    auto german = ParseStringTable(read(germanPath));
    for (const auto& [item, text] : ParseStringTable(read(entry.path()))) {
      auto it = german.find(item);
      const std::string english = text.GetUtf8();
      // An item that is present but empty counts as missing too.
      if (it == german.end() || it->second.IsEmpty()) {
        // This failure does not end the test, so one run lists every untranslated item. The
        // continue is needed because the iterator may be the end of the table and must not be
        // dereferenced below.
        ADD_FAILURE() << name << " item " << item << " has no German text: " << english;
        continue;
      }
      EXPECT_EQ(arguments(it->second.GetUtf8()), arguments(english)) << name << " item " << item;
    }
  }
  // Without this lower bound, a folder holding no tables would pass with nothing compared.
  EXPECT_GE(tables, 4);
}

// A short WAV file of silence.
std::string MakeWav(const std::string& dir, double seconds) {
  // One sample is two bytes, so 0.2 seconds make 1600 samples and 3200 bytes of data.
  std::uint32_t rate = 8000, n = std::uint32_t(rate * seconds);
  std::string path = dir + "/beep.wav";
  std::ofstream f(path, std::ios::binary);
  // The bytes go out in the machine's own order. WAV fields are little-endian, so the header is
  // right only on a little-endian machine.
  auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<char*>(&v), 4); };
  auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<char*>(&v), 2); };
  f.write("RIFF", 4);
  // The RIFF size leaves out the first eight bytes of the file: 4 for "WAVE", 24 for the format
  // chunk and 8 for the data chunk's header make 36, plus the samples. For 0.2 seconds that is
  // 3236.
  u32(36 + n * 2);
  f.write("WAVEfmt ", 8);
  // The format chunk is 16 bytes: PCM, one channel, the sample rate, bytes per second, bytes per
  // sample frame and bits per sample. Rate, byte rate and frame size must agree, here 8000, 16000
  // and 2.
  u32(16);
  u16(1);
  u16(1);
  u32(rate);
  u32(rate * 2);
  u16(2);
  u16(16);
  f.write("data", 4);
  u32(n * 2);
  std::vector<char> zeros(n * 2, 0);
  f.write(zeros.data(), std::streamsize(zeros.size()));
  return path;
}

TEST(SystemUtils, MoviesFromFiles) {
  std::string dir = lt::test::MakeTempDir("media");
  std::string wav = MakeWav(dir, 0.2);
  std::string junk = dir + "/junk.wav";
  std::ofstream(junk) << "this is no sound";
  // The result points into the string passed in. A temporary such as dir + "/missing.wav" lives to
  // the end of the full expression, long enough for the call but not for storing the pointer.
  auto bytes = [](const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.c_str());
  };
  EXPECT_EQ(getMovieFromFile(bytes(junk)), nullptr);
  EXPECT_EQ(getMovieFromFile(bytes(dir + "/missing.wav")), nullptr);
  EXPECT_EQ(getMovieFromFile(bytes(dir)), nullptr) << "a folder";
  EXPECT_EQ(getMovieFromFile(nullptr), nullptr);

  Movie m = getMovieFromFile(bytes(wav));
  ASSERT_NE(m, nullptr);
  // Volumes above 256 are clamped to 256, not refused.
  m->SetVolume(300);
  EXPECT_EQ(m->GetVolume(), 256);
  m->Start();
  EXPECT_TRUE(lt::test::WaitUntil([&] { return m->IsDone(); }));
  // Rewinding a finished movie clears its done state.
  m->GoToBeginning();
  EXPECT_FALSE(m->IsDone());
  delete m;

  // A sound played once frees itself at its end.
  int before = MediaPlayer::LiveCount();
  PlaySound(bytes(wav));
  // The player made by PlaySound is never handed to the caller, so the live count is the only way
  // to see it come and go.
  EXPECT_EQ(MediaPlayer::LiveCount(), before + 1);
  EXPECT_TRUE(lt::test::WaitUntil([&] { return MediaPlayer::LiveCount() == before; }));
  PlaySound(bytes(junk));  // nothing happens
  EXPECT_EQ(MediaPlayer::LiveCount(), before);
}

// A handle holding a copy of bytes.
Handle HandleOf(const std::string& bytes) {
  Handle h = NewHandle(long(bytes.size()));
  // An empty string still gives a handle, of size 0. If the allocation fails, the null handle is
  // returned and nothing is copied.
  if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(SystemUtils, HandleDataRefHoldsTheHandleAndTheName) {
  Handle data = HandleOf("xyz");
  // A Pascal string whose first byte is its length, 7. The octal escape stops after three digits,
  // whereas a hex escape would swallow the "ca" that follows.
  const unsigned char name[] = "\007cat.png";
  Handle ref = CreateHandleDataRef(data, name);
  ASSERT_NE(ref, nullptr);
  // The block holds the handle's own value, not the data behind it, then the length byte and seven
  // characters. The literal's closing zero is not copied.
  ASSERT_EQ(GetHandleSize(ref), long(sizeof(Handle)) + 8);
  Handle held = nullptr;
  std::memcpy(&held, *ref, sizeof(Handle));
  EXPECT_EQ(held, data);
  EXPECT_EQ(std::string(*ref + sizeof(Handle), 8), std::string("\007cat.png"));
  // Disposing the reference leaves the data handle alive. It is used again below and disposed
  // separately.
  DisposeHandle(ref);

  // A null name appends the empty one: a single 0 byte.
  ref = CreateHandleDataRef(data, nullptr);
  ASSERT_EQ(GetHandleSize(ref), long(sizeof(Handle)) + 1);
  EXPECT_EQ((*ref)[sizeof(Handle)], 0);
  DisposeHandle(ref);
  DisposeHandle(data);
}

TEST(SystemUtils, GraphicsImporterReadsAPictureHeldInMemory) {
  // A 3 x 2 picture in a text format: red, green, blue / white, black, white.
  Handle data = HandleOf(
      "P3\n3 2\n255\n255 0 0  0 255 0  0 0 255\n"
      "255 255 255  0 0 0  255 255 255\n");
  GraphicsImportComponent importer = nullptr;
  ASSERT_EQ(GetGraphicsImporterForDataHandle(data, nullptr, &importer), noErr);
  ASSERT_NE(importer, nullptr);
  // The order is top, left, bottom, right, so a picture 3 wide and 2 high ends in 2, 3.
  EXPECT_EQ(importer->GetNaturalBounds(), (Rect{0, 0, 2, 3}));
  LGWorld world(Rect{0, 0, 2, 3});
  EXPECT_EQ(importer->Draw(), paramErr);  // no port yet
  importer->SetGWorld(world.GetMacGWorld());
  EXPECT_EQ(importer->Draw(), noErr);
  cairo_surface_t* s = world.GetMacGWorld()->surface;
  // Cairo may hold drawing back, so the surface is flushed before its memory is read directly.
  cairo_surface_flush(s);
  auto* row0 = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s));
  // The stride counts bytes, so it is added before the cast to 32-bit pixels.
  auto* row1 = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                cairo_image_surface_get_stride(s));
  // The mask drops the top byte, which carries no colour.
  EXPECT_EQ(row0[0] & 0xFFFFFF, 0xFF0000u);
  EXPECT_EQ(row0[2] & 0xFFFFFF, 0x0000FFu);
  EXPECT_EQ(row1[1] & 0xFFFFFF, 0x000000u);
  CloseComponent(importer);
  DisposeHandle(data);

  // Data that is no picture gives no importer.
  Handle junk = HandleOf("this is no picture");
  // The pointer starts as a non-null value that is never dereferenced, so the null check below
  // proves that a failed call clears it.
  importer = reinterpret_cast<GraphicsImportComponent>(&junk);
  EXPECT_EQ(GetGraphicsImporterForDataHandle(junk, nullptr, &importer), cantFindHandler);
  EXPECT_EQ(importer, nullptr);
  DisposeHandle(junk);
  // A picture larger than the readers allow is refused before its pixels
  // are made.
  Handle huge = HandleOf("P3\n40000 40000\n255\n0 0 0\n");
  EXPECT_EQ(GetGraphicsImporterForDataHandle(huge, nullptr, &importer), cantFindHandler);
  DisposeHandle(huge);
}

TEST(SystemUtils, MoviesFromDataHeldInMemory) {
  const std::string dir = lt::test::MakeTempDir("media");
  Handle wav = HandleOf(Slurp(MakeWav(dir, 0.1)));
  Handle junk = HandleOf("this is no sound");
  const int before = MediaPlayer::LiveCount();

  // The sound importers take exactly "wav", "mid" and "mp3".
  for (const char* ext : {"WAV", ".wav", "ogg", ""})
    EXPECT_EQ(NewMovieAndImportData(wav, PPx::CFString(ext)), nullptr) << ext;
  // The right extension is not enough: the bytes themselves must be a sound.
  EXPECT_EQ(NewMovieAndImportData(junk, PPx::CFString("wav")), nullptr);
  Movie m = NewMovieAndImportData(wav, PPx::CFString("wav"));
  ASSERT_NE(m, nullptr);
  // A rise of exactly one also shows that the refused attempts above left no player behind.
  EXPECT_EQ(MediaPlayer::LiveCount(), before + 1);
  delete m;

  // Through a data reference; a movie is made whatever the extension says.
  const unsigned char name[] = "\x09sound.wav";
  // The old pointer dangles after the delete. Clearing it lets the check below show that the call
  // stored a new movie.
  m = nullptr;
  EXPECT_EQ(GetMovieForDataHandle(wav, name, PPx::CFString("xyz"), &m), noErr);
  ASSERT_NE(m, nullptr);
  m->Start();
  // The clock counts microseconds, so this allows ten seconds. The loop may end by timeout, which
  // is why IsDone is checked again after it.
  const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
  while (!m->IsDone() && g_get_monotonic_time() < deadline) lt::event::RunLoopTurn(10);
  EXPECT_TRUE(m->IsDone());
  delete m;
  m = reinterpret_cast<Movie>(&junk);
  EXPECT_EQ(GetMovieForDataHandle(junk, name, PPx::CFString("wav"), &m), cantFindHandler);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(MediaPlayer::LiveCount(), before);

  // The temporary copies go with their movies.
  int left = 0;
  for (const auto& e : std::filesystem::directory_iterator(g_get_user_runtime_dir()))
    left += e.path().filename().string().rfind("lt-movie-", 0) == 0;
  EXPECT_EQ(left, 0);
  DisposeHandle(wav);
  DisposeHandle(junk);
}

}  // namespace
