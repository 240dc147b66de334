// A generated book with music by page ranges, opened in the window-less host:
// the music that plays follows the facing pages, and closing the book leaves
// no player behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "tests/support/BookAudioHost.h"
#include "tests/viewer/markup/AudioFixture.h"

namespace lt::test {
namespace {

// Builds a small unpacked book on disk, with a description that assigns songs to page ranges, and
// opens it in a host without a window. Showing other pages must change the song only when they
// fall in another range. The host is opened first, then moved from spread to spread, and closing
// it must remove the manager and its streams.
TEST_F(AudioTest, BookMusicFollowsThePageRangesOfTheAudioDescription) {
  const std::string book = Dir() + "/book";
  mkdir(book.c_str(), 0700);
  mkdir((book + "/sound").c_str(), 0700);
  ASSERT_TRUE(WriteTone(book + "/sound/low.wav", 5, 330));
  ASSERT_TRUE(WriteTone(book + "/sound/high.wav", 5, 880));
  // The first song is written with a backslash on purpose: it must be found as sound/low.wav, as
  // the check after opening expects.
  WriteAll(book + "/audio.xml",
           "<audio><background_music>"
           "<range start=\"0\" end=\"3\"><song content=\"sound\\low.wav\"/></range>"
           "<range start=\"4\" end=\"9\"><song content=\"sound/high.wav\"/></range>"
           "</background_music></audio>");
  std::string package =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<package><metadata><dc-title>Music</dc-title>"
      "<x-metadata><meta name=\"audio_file\" content=\"audio.xml\"/></x-metadata></metadata>"
      "<manifest>";
  // Eight pages have indexes 0 to 7, so the second range, 4 to 9, reaches past the end of the
  // book.
  for (int i = 0; i < 8; ++i)
    package += "<item id=\"p" + std::to_string(i) + "\" href=\"p" + std::to_string(i) +
               ".flp\" media-type=\"application/x-flp\"/>";
  package += "</manifest><spine>";
  for (int i = 0; i < 8; ++i) package += "<itemref idref=\"p" + std::to_string(i) + "\"/>";
  package += "</spine></package>\n";
  WriteAll(book + "/book.opf", package);

  {
    BookAudioHost host;
    ASSERT_TRUE(host.Open(book + "/book.opf", 2, 3));
    EXPECT_EQ(host.BookMusicUri(), "file://" + book + "/sound/low.wav");
    host.ShowSpread(4, 5);
    EXPECT_EQ(host.BookMusicUri(), "file://" + book + "/sound/high.wav");
    CAudioListPlayer* playing = host.Manager()->GetBookPlayer();
    AudioStream* song = playing->GetCurrentPlayer()->GetMovieStream();
    ASSERT_TRUE(WaitUntil([&] { return song->Position() > 0.2; }));
    // Pages 6 and 7 lie in the same range as 4 and 5, so the same player must go on without
    // beginning its song again.
    host.ShowSpread(6, 7);
    EXPECT_EQ(host.Manager()->GetBookPlayer(), playing);
    EXPECT_EQ(playing->GetSongCount(), 1) << "the song plays on";
    EXPECT_GT(song->Position(), 0.2);
    // Both playing and song point into what Close destroys and must not be used after it.
    host.Close();
    EXPECT_EQ(host.Manager(), nullptr);
    EXPECT_EQ(AudioStream::LiveCount(), 0);
  }
}

}  // namespace
}  // namespace lt::test
