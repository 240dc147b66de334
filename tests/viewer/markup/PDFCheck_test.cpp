// The check PDF files pass before they are opened: a chain of actions too
// deep for a small stack is refused while a short one passes, each version
// of a file is checked once, a file that does not open fails all its pages
// at once, only the page asked for is worked on, a helper that hangs is
// killed at the time limit, a cooperative thread waiting for a check lets
// the others run, and checks find a helper started and waiting, which ends
// with the program.
#include "viewer/markup/PDFCheck.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/threads/Thread.h"
#include "tests/support/PdfWriter.h"
#include "tests/support/Processes.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"
#include "viewer/markup/PDF.h"

namespace {

class PdfCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    lt::pdf::ForgetCheckVerdicts();
    const char* checker = g_getenv(lt::pdf::kCheckerVariable);
    m_Checker = checker ? checker : "";
  }
  void TearDown() override {
    lt::pdf::SetCheckTimeLimit(std::chrono::milliseconds(0));
    g_setenv(lt::pdf::kCheckerVariable, m_Checker.c_str(), TRUE);
    lt::pdf::ForgetCheckVerdicts();
  }
  std::string Good(const std::string& name = "good.pdf") {
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(lt::test::WritePdf(path, {lt::test::PdfPageLook{}}));
    return path;
  }
  // A helper that, given a request, writes its process id to a file, then
  // sleeps.
  void UseSleepingChecker() {
    const std::string script = folder + "/sleeping-checker";
    std::ofstream(script) << "#!/bin/sh\necho ready\nread page\necho $$ > '" << folder
                          << "/pid'\nexec sleep 600\n";
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    g_setenv(lt::pdf::kCheckerVariable, script.c_str(), TRUE);
  }

  std::string folder = lt::test::MakeTempDir("pdfcheck");
  std::string m_Checker;
};

TEST_F(PdfCheckTest, OnlyFilesTheLibraryReadsOnASmallStackPass) {
  ASSERT_TRUE(lt::test::WriteActionChainPdf(folder + "/short.pdf", 50));
  ASSERT_TRUE(lt::test::WriteActionChainPdf(folder + "/deep.pdf", 5000));
  std::ofstream(folder + "/junk.pdf") << "%PDF-1.4\n1 0 obj <<< ]] endobj\n";
  const struct {
    std::string path;
    int page;
    bool usable;
  } cases[] = {
      {Good(), 1, true},
      {folder + "/short.pdf", 1, true},
      {folder + "/deep.pdf", 1, false},
      {folder + "/deep.pdf", 0, true},  // it opens; the page's link is what is too deep
      {folder + "/junk.pdf", 0, false},
      {folder + "/missing.pdf", 0, false},
      {folder, 0, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lt::pdf::IsUsable(c.path, c.page), c.usable) << c.path << " page " << c.page;
}

// Whether a file opens is decided by its first check, whatever its page:
// pages of a file that does not open fail without a check of their own,
// also when they were asked for together; a page that fails leaves the
// file's other pages usable.
TEST_F(PdfCheckTest, AFileIsJudgedOnceAndAPageOnlyForItself) {
  const std::string junk = folder + "/junk.pdf";
  std::ofstream(junk) << "%PDF-1.4\n1 0 obj <<< ]] endobj\n";
  int before = lt::pdf::CheckSpawnCount();
  for (int page : {1, 2, 3})
    EXPECT_EQ(lt::pdf::VerdictNow(junk, nullptr, page), lt::pdf::Verdict::Pending) << page;
  ASSERT_TRUE(lt::test::Pump(
      [&] { return lt::pdf::VerdictNow(junk, nullptr, 3) != lt::pdf::Verdict::Pending; }));
  for (int page : {0, 1, 2, 3, 4})
    EXPECT_EQ(lt::pdf::VerdictNow(junk, nullptr, page), lt::pdf::Verdict::Unusable) << page;
  EXPECT_FALSE(lt::pdf::IsUsable(junk, 5));
  EXPECT_EQ(lt::pdf::CheckSpawnCount(), before + 1);

  // The deep chain hangs from the last of three pages: the first two pass.
  const std::string pages = folder + "/pages.pdf";
  ASSERT_TRUE(lt::test::WriteManyPagePdf(pages, 3, 5000));
  before = lt::pdf::CheckSpawnCount();
  EXPECT_FALSE(lt::pdf::IsUsable(pages, 3));
  EXPECT_EQ(lt::pdf::VerdictNow(pages, nullptr), lt::pdf::Verdict::Usable);
  EXPECT_TRUE(lt::pdf::IsUsable(pages, 1));
  EXPECT_TRUE(lt::pdf::IsUsable(pages, 2));
  EXPECT_FALSE(lt::pdf::IsUsable(pages, 3));
  EXPECT_EQ(lt::pdf::CheckSpawnCount(), before + 3);
}

// Reading a file's pages does not reach what only drawing does: a chain of
// patterns passes the file's check and fails the check of its page.
TEST_F(PdfCheckTest, APageIsDrawnOnASmallStackBeforeItMayBeShown) {
  ASSERT_TRUE(lt::test::WritePatternChainPdf(folder + "/patterns.pdf", 2000));
  ASSERT_TRUE(lt::test::WritePatternChainPdf(folder + "/few.pdf", 20));
  const struct {
    std::string path;
    int page;
    bool usable;
  } cases[] = {
      {folder + "/patterns.pdf", 0, true}, {folder + "/patterns.pdf", 1, false},
      {folder + "/few.pdf", 1, true},      {Good(), 1, true},
      {folder + "/good.pdf", 2, true},  // no such page: nothing to draw
  };
  for (const auto& c : cases)
    EXPECT_EQ(lt::pdf::IsUsable(c.path, c.page), c.usable) << c.path << " page " << c.page;

  // A first page's check settles the file's; another page is only drawn.
  const std::string other = Good("other.pdf");
  const int before = lt::pdf::CheckSpawnCount();
  EXPECT_TRUE(lt::pdf::IsUsable(other, 1));
  EXPECT_EQ(lt::pdf::VerdictNow(other, nullptr), lt::pdf::Verdict::Usable);
  EXPECT_EQ(lt::pdf::VerdictNow(other, nullptr, 1), lt::pdf::Verdict::Usable);
  EXPECT_EQ(lt::pdf::CheckSpawnCount(), before + 1);
  EXPECT_EQ(lt::pdf::VerdictNow(other, nullptr, 2), lt::pdf::Verdict::Pending);
  ASSERT_TRUE(lt::test::Pump(
      [&] { return lt::pdf::VerdictNow(other, nullptr, 2) == lt::pdf::Verdict::Usable; }));
  EXPECT_EQ(lt::pdf::CheckSpawnCount(), before + 2);
}

TEST_F(PdfCheckTest, EachVersionOfAFileIsCheckedOnce) {
  const std::string path = Good();
  const int before = lt::pdf::CheckSpawnCount();
  CObList first, second;
  PopplerDocument* a = nullptr;
  PopplerDocument* b = nullptr;
  CPDFFile::Open(&first, path.c_str(), a);
  CPDFFile::Open(&second, path.c_str(), b);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(lt::pdf::CheckSpawnCount(), before + 1) << "the second open checked again";
  EXPECT_EQ(lt::pdf::VerdictNow(path, nullptr), lt::pdf::Verdict::Usable);
  for (PopplerDocument* doc : {a, b})
    if (doc) g_object_unref(doc);
  CPDFFile::Close(&first, path.c_str());
  CPDFFile::Close(&second, path.c_str());

  // A new version (another size) is checked again; a deep chain in its
  // place is refused.
  ASSERT_TRUE(lt::test::WriteActionChainPdf(path, 5000));
  EXPECT_FALSE(lt::pdf::IsUsable(path, 1));
  EXPECT_EQ(lt::pdf::CheckSpawnCount(), before + 2);
}

TEST_F(PdfCheckTest, TheWindowsQuestionNeverWaitsAndAnswersOnTheMainContext) {
  const std::string path = Good();
  bool called = false;
  EXPECT_EQ(lt::pdf::VerdictNow(path, [&] { called = true; }), lt::pdf::Verdict::Pending);
  EXPECT_EQ(lt::pdf::VerdictNow(path, nullptr), lt::pdf::Verdict::Pending);
  ASSERT_TRUE(lt::test::Pump([&] { return called; }));
  EXPECT_EQ(lt::pdf::VerdictNow(path, nullptr), lt::pdf::Verdict::Usable);
}

TEST_F(PdfCheckTest, AHelperThatHangsIsKilledAtTheTimeLimit) {
  const std::string path = Good();
  UseSleepingChecker();
  lt::pdf::SetCheckTimeLimit(std::chrono::milliseconds(2000));
  EXPECT_FALSE(lt::pdf::IsUsable(path));
  std::ifstream in(folder + "/pid");
  int pid = 0;
  ASSERT_TRUE(in >> pid) << "the helper never ran";
  errno = 0;
  EXPECT_EQ(kill(pid, 0), -1) << "the helper still runs";
  EXPECT_EQ(errno, ESRCH);
}

class CheckingThread : public LThread {
 public:
  explicit CheckingThread(std::string path) : LThread(false), m_Path(std::move(path)) {}
  ~CheckingThread() override { DeleteThread(); }
  bool done = false, usable = true;

 protected:
  void* Run() override {
    usable = lt::pdf::IsUsable(m_Path);
    done = true;
    return nullptr;
  }

 private:
  std::string m_Path;
};

TEST_F(PdfCheckTest, AThreadWaitingForACheckLetsTheOthersRun) {
  const std::string path = Good();
  UseSleepingChecker();
  lt::pdf::SetCheckTimeLimit(std::chrono::milliseconds(1500));
  CheckingThread thread(path);
  thread.Resume();
  int turnsWhileWaiting = 0;
  ASSERT_TRUE(lt::test::WaitUntil([&] { return thread.done; }, lt::test::kWaitDeadline,
                                  [&] {
                                    lt::test::ThreadTurn();
                                    if (!thread.done) ++turnsWhileWaiting;
                                  }));
  EXPECT_FALSE(thread.usable);
  EXPECT_GT(turnsWhileWaiting, 0) << "the waiting thread held the processor";
}

// The waiting helper, once there is one (0 when none came in time).
int AwaitIdleChecker(int other = 0) {
  int pid = 0;
  lt::test::WaitUntil(
      [&] {
        pid = lt::pdf::IdleCheckerPid();
        return pid != 0 && pid != other;
      },
      lt::test::kWaitDeadline, [] { g_usleep(2000); });
  return pid != other ? pid : 0;
}

// A check takes the waiting helper instead of starting one, and another is
// made ready for the next; one killed while it waited is not used, the
// check still runs, and a new one takes its place.
TEST_F(PdfCheckTest, ChecksUseTheWaitingHelper) {
  lt::pdf::PrepareChecker();
  const int idle = AwaitIdleChecker();
  ASSERT_NE(idle, 0) << "no helper got ready";
  const int cold = lt::pdf::ColdStartCount();
  EXPECT_TRUE(lt::pdf::IsUsable(Good("first.pdf"), 1));
  EXPECT_EQ(lt::pdf::ColdStartCount(), cold) << "the check started a helper of its own";
  EXPECT_TRUE(lt::test::ProcessEnded(idle)) << "the waiting helper did not do the check";
  const int next = AwaitIdleChecker(idle);
  ASSERT_NE(next, 0) << "no helper replaced the one used";
  EXPECT_TRUE(lt::pdf::IsUsable(Good("second.pdf"), 1));
  EXPECT_EQ(lt::pdf::ColdStartCount(), cold) << "the second file's check started a helper";

  const int killed = AwaitIdleChecker(next);
  ASSERT_NE(killed, 0);
  ASSERT_EQ(kill(killed, SIGKILL), 0);
  ASSERT_TRUE(lt::test::WaitUntil([&] { return lt::test::ProcessEnded(killed); },
                                  lt::test::kWaitDeadline, [] { g_usleep(2000); }));
  EXPECT_TRUE(lt::pdf::IsUsable(Good("third.pdf"), 1));
  EXPECT_EQ(lt::pdf::ColdStartCount(), cold + 1);
  EXPECT_NE(AwaitIdleChecker(killed), 0) << "the killed helper was not replaced";
}

// However the program ends, the helper waiting in it ends too. The program
// here is a fresh copy of this test program, which runs this test again up
// to the statement it is to run: nothing between those statements fails.
TEST_F(PdfCheckTest, TheWaitingHelperEndsWithTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The copy makes a folder of its own: it writes where the first run says.
  g_setenv("LT_TEST_IDLE_FOLDER", folder.c_str(), FALSE);
  auto fileOf = [](int how) {
    return std::string(g_getenv("LT_TEST_IDLE_FOLDER")) + "/idle-" + std::to_string(how);
  };
  auto startAndEnd = [&](int how) {
    lt::pdf::PrepareChecker();
    std::ofstream(fileOf(how)) << AwaitIdleChecker();
    if (how == 0) std::exit(0);
    raise(how);
    std::exit(1);
  };
  const int ways[] = {0, SIGTERM, SIGKILL};  // quit, term signal, kill
  for (const int how : ways) {
    if (how == 0)
      EXPECT_EXIT(startAndEnd(0), testing::ExitedWithCode(0), "");
    else
      EXPECT_EXIT(startAndEnd(how), testing::KilledBySignal(how), "");
  }
  g_unsetenv("LT_TEST_IDLE_FOLDER");
  for (const int how : ways) {
    int pid = 0;
    std::ifstream(folder + "/idle-" + std::to_string(how)) >> pid;
    ASSERT_GT(pid, 0) << "no helper waited in the program; signal " << how;
    EXPECT_TRUE(lt::test::WaitUntil([&] { return lt::test::ProcessEnded(pid); },
                                    lt::test::kWaitDeadline, [] { g_usleep(2000); }))
        << "the waiting helper outlived the program; signal " << how;
    if (!lt::test::ProcessEnded(pid)) kill(pid, SIGKILL);
  }
}

}  // namespace
