// The book-audio description reader: page ranges and page-audio resources.
#include "viewer/package/AudioController.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/TestEnv.h"

namespace {

// Small XML descriptions are written to disk and loaded with CreateDicsFromFile, which delivers
// two things: page ranges, appended to a list the caller owns, and page-audio resources, kept in
// the controller and looked up by id with GetPageMusic. The tests check both destinations after
// good input and after input that fails to load.
std::string Write(const std::string& text) {
  const std::string path = lt::test::MakeTempDir("audio") + "/audio.xml";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// An empty song still shows by its separator when it follows another: "a" and "" give "a|".
// GetNext moves pos on and ends the loop when it becomes null.
std::string Join(CStringList& list) {
  std::string out;
  POSITION pos = list.GetHeadPosition();
  while (pos) out += (out.empty() ? "" : "|") + list.GetNext(pos).GetUtf8();
  return out;
}

// Owns its entries: those the controller appends are deleted here along with those the test adds
// itself.
struct Ranges : CObList {
  Ranges() : CObList(10) {}
  ~Ranges() override {
    while (!IsEmpty()) delete RemoveHead();
  }
  // The cast is unchecked, so the list may hold only bgaudio; the test asserts the count before
  // indexing.
  bgaudio* At(int i) { return static_cast<bgaudio*>((*this)[i]); }
};

TEST(AudioController, ReadsRangesInDocumentOrder) {
  const std::string path = Write(
      "<audio>"
      "<background_music>"
      "<r end=\"3\" other=\"x\" start=\"0\"><s content=\"dir\\one.mp3\"/><s name=\"x\" "
      "content=\"y\"/></r>"
      "<r start=\"4\"><s content=\"lost.mp3\"/></r>"
      "<r start=\"-1\" end=\"5\"/>"
      "<r start=\"7\" end=\"9\"/>"
      "</background_music>"
      "<ignored><r start=\"1\" end=\"2\"/></ignored>"
      "<background_music><r start=\"10\" end=\"12\"><s "
      "content=\"last.mp3\"/></r></background_music>"
      "</audio>");
  CAudioController controller;
  Ranges ranges;
  ranges.AddTail(new bgaudio());  // appended to, never emptied
  ASSERT_TRUE(controller.CreateDicsFromFile(PPx::CFString(path.c_str()), ranges));
  // The entry added above plus 0-3, 7-9 and 10-12. The range without an end, the one starting at
  // -1 and the one under <ignored> are left out, while a second <background_music> is read too.
  ASSERT_EQ(ranges.GetCount(), 4);
  EXPECT_EQ(ranges.At(1)->start, 0);
  EXPECT_EQ(ranges.At(1)->end, 3);
  EXPECT_TRUE(ranges.At(1)->loop);
  // The second <s> does not have content as its first attribute; it still adds a song, an empty
  // one.
  EXPECT_EQ(Join(ranges.At(1)->songs), "dir/one.mp3|");
  EXPECT_EQ(ranges.At(2)->start, 7);
  EXPECT_EQ(ranges.At(2)->songs.GetCount(), 0);
  EXPECT_EQ(ranges.At(3)->start, 10);
  EXPECT_EQ(Join(ranges.At(3)->songs), "last.mp3");
  // The count covers page-audio resources, not ranges.
  EXPECT_EQ(controller.GetCount(), 0);
}

TEST(AudioController, ReadsPageAudioResources) {
  const std::string path = Write(
      "<audio><music_resources>"
      "<res id=\"one\"><l loop=\"no\"><s content=\"a.mp3\"/><s content=\"b.mp3\"/></l>"
      "<l><s content=\"c.mp3\"/></l><l loop=\"yes\"><s content=\"d.mp3\"/></l></res>"
      "<res name=\"x\" id=\"second-not-first\"><l><s content=\"z.mp3\"/></l></res>"
      "<res id=\"\"><l/></res>"
      "<res id=\"two\"><l other=\"1\" loop=\"no\"><s content=\"e.mp3\"/></l><l loop=\"No\"/></res>"
      "<res id=\"dup\"><l><s content=\"old.mp3\"/></l></res>"
      "<res id=\"dup\"><l><s content=\"new.mp3\"/></l></res>"
      "</music_resources></audio>");
  CAudioController controller;
  Ranges ranges;
  ASSERT_TRUE(controller.CreateDicsFromFile(PPx::CFString(path.c_str()), ranges));
  EXPECT_EQ(ranges.GetCount(), 0);
  // "one", "two" and "dup", the last counted once. An empty id, or an id that is not the first
  // attribute, stores nothing.
  EXPECT_EQ(controller.GetCount(), 3);

  audiorsrc* one = controller.GetPageMusic(PPx::CFString("one"));
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->id, "one");
  EXPECT_FALSE(one->primaryLoop);
  EXPECT_EQ(Join(one->primarySongs), "a.mp3|b.mp3");
  EXPECT_TRUE(one->secondaryLoop);  // the last list read decides
  // The first <l> fills the primary songs; later ones all add to the secondary songs.
  EXPECT_EQ(Join(one->secondarySongs), "c.mp3|d.mp3");

  audiorsrc* two = controller.GetPageMusic(PPx::CFString("two"));
  ASSERT_NE(two, nullptr);
  EXPECT_TRUE(two->primaryLoop);  // "loop" is not its first attribute
  // "No" works like "no": the value's case is ignored.
  EXPECT_FALSE(two->secondaryLoop);

  // A later resource with the same id replaces the earlier one, songs included.
  EXPECT_EQ(Join(controller.GetPageMusic(PPx::CFString("dup"))->primarySongs), "new.mp3");
  EXPECT_TRUE(controller.GetPageMusic(PPx::CFString("dup"))->primaryLoop);  // no "loop" at all
  EXPECT_EQ(controller.GetPageMusic(PPx::CFString("second-not-first")), nullptr);
  // Unlike the loop value, ids are matched by exact case.
  EXPECT_EQ(controller.GetPageMusic(PPx::CFString("ONE")), nullptr);
}

TEST(AudioController, UnreadableFilesLeaveTheTableEmpty) {
  CAudioController controller;
  Ranges ranges;
  EXPECT_FALSE(controller.CreateDicsFromFile(PPx::CFString("/no/such/audio.xml"), ranges));
  EXPECT_FALSE(controller.CreateDicsFromFile(PPx::CFString(""), ranges));
  // The text breaks off after resource "a" has begun, so the counts below also show that nothing
  // half read is kept.
  const std::string broken = Write("<audio><music_resources><res id=\"a\"><l>");
  EXPECT_FALSE(controller.CreateDicsFromFile(PPx::CFString(broken.c_str()), ranges));
  EXPECT_EQ(controller.GetCount(), 0);
  EXPECT_EQ(ranges.GetCount(), 0);
}

}  // namespace
