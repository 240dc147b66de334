// The reading-statistics reporter against a local statistics server: the
// open exchange, page, click and close reports on the server's clock, the
// answers that open no visit, cleaned values, the reply reader and the
// user-id table.
#include "viewer/app/Leafmeter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "platform/Preferences.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/Wait.h"
#include "viewer/core/HttpDownload.h"

namespace {

using lt::test::HttpTestRequest;
using lt::test::HttpTestResponse;
using lt::test::HttpTestServer;
using Lines = std::vector<std::string>;

// A valid open answer has exactly four lines. The later reports send the second back as td, the
// third as tt and the fourth as key. 43200000 is twelve hours in milliseconds, so the visit starts
// at noon on the server's day 7000.
constexpr const char* kGoodAnswer = "ok\r\n7000\r\n43200000\r\nK\r\n";

double g_Now = 0;  // the test clock, in days
double TestClock() { return g_Now; }
// A day has 86400 seconds, so Advance(30) adds 30/86400 to the clock. Only the tests move it,
// which lets them expect exact spans however slowly they run.
void Advance(double seconds) { g_Now += seconds / 86400.0; }

// A break at the very end yields one more, empty line: "a\r\n" gives "a" and "". The line counts
// checked on report bodies therefore also prove that no final CR LF was sent.
Lines Split(const std::string& body) {
  Lines out;
  std::size_t start = 0;
  for (;;) {
    std::size_t brk = body.find("\r\n", start);
    out.push_back(body.substr(start, brk == std::string::npos ? brk : brk - start));
    if (brk == std::string::npos) return out;
    start = brk + 2;
  }
}

// key=value lines as a map (a key that comes twice would show as a count).
std::map<std::string, std::string> Fields(const std::string& body) {
  std::map<std::string, std::string> out;
  for (const auto& line : Split(body)) {
    // Only the first equals sign separates, so "l=p1.flpkey=X" becomes key l with value
    // "p1.flpkey=X". A line without one becomes a key with an empty value.
    std::size_t eq = line.find('=');
    out[line.substr(0, eq)] = eq == std::string::npos ? "" : line.substr(eq + 1);
  }
  return out;
}

// A missing key gives -1, which no expected time comes near. A value that does not start with a
// number makes std::stod throw.
double Number(const std::map<std::string, std::string>& fields, const char* key) {
  auto it = fields.find(key);
  return it == fields.end() ? -1 : std::stod(it->second);
}

class LeafmeterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Day 9000 at a quarter of the day differs from the answer's day 7000 at noon, so a report
    // built from the local clock alone would not match.
    g_Now = 9000.25;
    Leafmeter::SetClock(&TestClock);
  }
  void TearDown() override {
    Leafmeter::SetClock(nullptr);
    lt::http::SetPostTimeouts(10000, 30000);
    // A failed ASSERT leaves a test before End, with its reporter still alive. It is finished here
    // because the server is a fixture member and is destroyed after TearDown.
    Leafmeter::FinishAll(0);
  }

  void Answer(const std::string& body, int status = 200) {
    // The handler runs after Answer has returned, so it captures body and status by copy; a
    // reference to a temporary string would dangle.
    server.On("/bOpen.cgi", [body, status](const HttpTestRequest&) {
      HttpTestResponse r;
      r.status = status;
      r.body = body;
      return r;
    });
    server.AddFile("/bPage.cgi", "");
    server.AddFile("/bClick.cgi", "");
    server.AddFile("/bClose.cgi", "");
  }

  // A reporter that has sent its open report and handled the answer.
  Leafmeter* Open(const char* book, const std::string& base = "") {
    auto* meter = new Leafmeter(false, 0, LThread::threadOption_Default, nullptr);
    meter->OpenTrack(CFAString(server.Url(base).c_str()), CFAString(book));
    // The request count alone is reached while the answer may still be on its way. Waiting for the
    // suspension as well lets callers check IsVisitOpen at once. An earlier request would satisfy
    // the count, so loops clear the requests first.
    EXPECT_TRUE(lt::test::Pump([&] { return server.RequestCount() >= 1 && meter->Suspended(); }));
    return meter;
  }

  bool WaitForRequests(std::size_t n) {
    return lt::test::Pump([&] { return server.RequestCount() >= n; });
  }

  // Ends the reporter as the book window does; the time until it has ended.
  std::chrono::milliseconds End(Leafmeter* meter) {
    auto start = std::chrono::steady_clock::now();
    meter->CloseTrack();
    meter->Terminate();
    // A reporter waiting for work is suspended and has to be woken to send its close report and
    // end.
    if (meter->Suspended()) meter->Resume();
    // LiveCount covers all reporters, not just this one, so a test must end one before it opens
    // the next.
    EXPECT_TRUE(lt::test::Pump([] { return Leafmeter::LiveCount() == 0; }));
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  }

  HttpTestServer server;
};

// In page reports ts is the time since the previous page in hundredths of a second, and tt the
// server time in milliseconds at which that span began. A click sends the server time of the click
// itself.
TEST_F(LeafmeterTest, ReportsPagesAndClicksOnTheServersClock) {
  Answer(kGoodAnswer);
  Leafmeter* meter = Open("/home/reader/Books/Atlas/atlas.opf");
  ASSERT_TRUE(meter->IsVisitOpen());
  auto requests = server.Requests();
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/bOpen.cgi");
  // The file name only, a missing user id as an empty value, no final CR LF.
  EXPECT_EQ(requests[0].body, "opf=atlas.opf\r\nuid=\r\nver=2.0");

  Advance(30);
  // The first value carries the name space prefix and a line break, the second a blank and a tab
  // around it. All of these must be gone from the report.
  meter->PageFlipTrack("http://qumark/p1.flp\r\nkey=X", " p2.flp\t");
  ASSERT_TRUE(WaitForRequests(2));
  HttpTestRequest page = server.Requests()[1];
  EXPECT_EQ(page.path, "/bPage.cgi");
  Lines lines = Split(page.body);
  ASSERT_EQ(lines.size(), 6u) << page.body;
  EXPECT_EQ(lines[0], "l=p1.flpkey=X") << "a value never starts a line of its own";
  EXPECT_EQ(lines[1], "r=p2.flp");
  EXPECT_EQ(lines[5], "key=K");
  auto f = Fields(page.body);
  EXPECT_NEAR(Number(f, "ts"), 3000, 1);
  EXPECT_EQ(f["td"], "7000");
  EXPECT_EQ(f["tt"], "43200000") << "the clock moves only after the report";

  Advance(10);
  meter->PageFlipTrack("p3.flp", "p4.flp");
  ASSERT_TRUE(WaitForRequests(3));
  f = Fields(server.Requests()[2].body);
  EXPECT_NEAR(Number(f, "ts"), 1000, 1);
  EXPECT_EQ(f["td"], "7000");
  // 43200000 plus the 30 seconds before the first page report; the 10 seconds since then appear
  // only in ts.
  EXPECT_NEAR(Number(f, "tt"), 43230000, 2);

  Advance(5);
  meter->PageClickTrack("http://qumark/p4.flp", "http://example.org/more");
  ASSERT_TRUE(WaitForRequests(4));
  HttpTestRequest click = server.Requests()[3];
  EXPECT_EQ(click.path, "/bClick.cgi");
  lines = Split(click.body);
  ASSERT_EQ(lines.size(), 5u) << click.body;
  EXPECT_EQ(lines[0], "rp=p4.flp");
  EXPECT_EQ(lines[1], "cl=http://example.org/more");
  f = Fields(click.body);
  EXPECT_EQ(f["td"], "7000");
  // 30 + 10 + 5 seconds after the opening: 43200000 + 45000.
  EXPECT_NEAR(Number(f, "tt"), 43245000, 2);
  EXPECT_EQ(f["key"], "K");

  // The click did not split the time on the page: ts counts from the last page.
  Advance(7);
  meter->PageFlipTrack("p5.flp", "");
  ASSERT_TRUE(WaitForRequests(5));
  f = Fields(server.Requests()[4].body);
  // 5 seconds before the click and 7 after it make 12 seconds, or 1200. The span began at the
  // second page report, 40 seconds into the visit, hence 43240000 below.
  EXPECT_NEAR(Number(f, "ts"), 1200, 1);
  EXPECT_NEAR(Number(f, "tt"), 43240000, 2);
  EXPECT_EQ(f["r"], "");

  // End returns once the reporter is gone, so the request count is final and needs no further
  // wait.
  auto took = End(meter);
  ASSERT_EQ(server.RequestCount(), 6u);
  EXPECT_EQ(server.Requests()[5].path, "/bClose.cgi");
  EXPECT_EQ(server.Requests()[5].body, "key=K");
  EXPECT_GE(took.count(), 900) << "the reporter pauses a second after the close report";
  EXPECT_LT(took.count(), 20000);
}

TEST_F(LeafmeterTest, AnswersThatOpenNoVisitSilenceEveryLaterReport) {
  // Each case breaks one condition: the exact first word, the count of four lines (one too many,
  // one too few) and the HTTP status, which matters even when the body is good.
  struct Case {
    const char* what;
    std::string body;
    int status;
  } cases[] = {
      {"first line not exactly ok", "OK\r\n7000\r\n43200000\r\nK\r\n", 200},
      {"a fifth, empty line", "ok\r\n7000\r\n43200000\r\nK\r\n\r\n", 200},
      {"three lines", "ok\r\n7000\r\nK\r\n", 200},
      {"server error", kGoodAnswer, 500},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    server.ClearRequests();
    Answer(c.body, c.status);
    Leafmeter* meter = Open("http://books.example/shelf/atlas.opf");
    EXPECT_FALSE(meter->IsVisitOpen());
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].body,
              "opf=http://books.example/shelf/atlas.opf\r\nuid=\r\nver=2.0")
        << "a web book's address goes as it is";
    Advance(30);
    meter->PageFlipTrack("p1.flp", "p2.flp");
    meter->PageClickTrack("p1.flp", "http://example.org/");
    auto took = End(meter);
    EXPECT_EQ(server.RequestCount(), 1u) << "page, click and close sent nothing";
    EXPECT_LT(took.count(), 900) << "no visit: the reporter ends without the pause";
  }
}

TEST_F(LeafmeterTest, BreaksOfEveryKindAreAcceptedInTheOpenAnswer) {
  // One break each of LF, CR and CR LF, and a last line without any, still make four lines. A
  // server time of 0 is valid, and the blank inside the key is kept.
  Answer("ok\n7001\r0\r\nKey 2");
  Leafmeter* meter = Open("/b.opf");
  ASSERT_TRUE(meter->IsVisitOpen());
  Advance(1);
  meter->PageFlipTrack("a", "b");
  ASSERT_TRUE(WaitForRequests(2));
  auto f = Fields(server.Requests()[1].body);
  EXPECT_EQ(f["td"], "7001");
  EXPECT_EQ(f["tt"], "0");
  EXPECT_EQ(f["key"], "Key 2");
  End(meter);
}

// The report's path is inserted before the query, which stays at the end, and a fragment is not
// sent.
TEST_F(LeafmeterTest, ReportPathGoesOntoTheBasePath) {
  Answer(kGoodAnswer);
  struct Case {
    const char* base;
    const char* path;
  } cases[] = {
      {"/meter/", "/meter//bOpen.cgi"},  // no separator added or removed
      {"/meter?book=12", "/meter/bOpen.cgi?book=12"},
      {"/meter#top", "/meter/bOpen.cgi"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    server.ClearRequests();
    Leafmeter* meter = Open("/b.opf", c.base);
    ASSERT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.Requests()[0].path, c.path);
    End(meter);
  }
}

TEST(LeafmeterText, RemoveOurNameSpace) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://qumark/p12.flp ", "p12.flp"},
      {"HTTP://qumark/p12.flp", "HTTP://qumark/p12.flp"},
      {" http://qumark/p12.flp", "http://qumark/p12.flp"},
      {"\thttp://x/p.flp\t", "http://x/p.flp"},
      {"http://qumark/", ""},
      {"a\nb ", "a\nb"},  // only blanks and tabs are trimmed
  };
  for (const auto& c : cases)
    EXPECT_EQ(Leafmeter::RemoveOurNameSpace(c.in, "http://qumark/").GetUtf8(), c.out) << c.in;
}

// CR LF counts as one break, two breaks in a row leave an empty line, and a final break adds none.
// A zero byte ends the reading and drops the rest; that case gives its length, 9, because a plain
// literal would stop at the zero.
TEST(LeafmeterText, ReplyLinesAndTheirValues) {
  struct Case {
    std::string body;
    Lines lines;
  } cases[] = {
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\r\nb", {"a", "", "b"}},
      {std::string("a\r\nb\0c\r\nd", 9), {"a", "b"}},
      {"", {}},
      {"\r\n", {""}},
  };
  for (const auto& c : cases) {
    CStringList list;
    Leafmeter::FillStrListFromBuffer(list, c.body);
    Lines got;
    // GetNext moves pos on, and an empty list starts with a null pos, so the loop body is skipped.
    for (POSITION pos = list.GetHeadPosition(); pos;) got.push_back(list.GetNext(pos).GetUtf8());
    EXPECT_EQ(got, c.lines) << testing::PrintToString(c.body);
  }
  // Leading blanks are skipped but a tab is not. A sign must touch its digits, reading stops at
  // the first other character, and a number too long is held at a fixed maximum.
  struct Value {
    const char* line;
    long long value;
  } values[] = {{"7000", 7000}, {"  42x", 42}, {"-7", -7},
                {"+5", 5},      {"x1", 0},     {"\t5", 0},
                {"", 0},        {"- 3", 0},    {"99999999999999999999999", 999999999999999LL}};
  for (const auto& v : values)
    EXPECT_EQ(Leafmeter::LineValue(PPx::CFString::FromUtf8(v.line)), v.value) << v.line;
}

TEST(LeafmeterUserIds, StoredPerBookAndBoundedByEvictingTheOldest) {
  // This and the size checks below need a preferences store without earlier user ids.
  EXPECT_EQ(Leafmeter::GetUserID("/b/never.opf").GetUtf8(), "") << "no table yet";
  Leafmeter::SetUserID("/b/one.opf", "U1");
  Leafmeter::SetUserID("/b/two.opf", "U2");
  Leafmeter::SetUserID("/b/one.opf", "U1b");
  EXPECT_EQ(Leafmeter::GetUserID("/b/one.opf").GetUtf8(), "U1b");
  EXPECT_EQ(Leafmeter::GetUserID("/b/Two.opf").GetUtf8(), "") << "keys compare exactly";

  // With one.opf and two.opf, whose repeated set added no entry, these 99 make 101.
  for (int i = 0; i < 99; ++i)
    Leafmeter::SetUserID(CFAString(("/b/more" + std::to_string(i) + ".opf").c_str()), "M");
  // The key must match the stored one letter for letter, or no table is found.
  auto table = lt::prefs::GetStringDictionary("com.quillmark.macleafturner", "Unkown/PUID");
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 101u) << "a table of 100 still takes one more";

  // Full: an existing book keeps being updated; a new one pushes out the oldest.
  Leafmeter::SetUserID("/b/two.opf", "U2b");
  EXPECT_EQ(Leafmeter::GetUserID("/b/two.opf").GetUtf8(), "U2b");
  // With 101 entries, one goes out for the one that comes in, so the size stays 101.
  Leafmeter::SetUserID("/b/new.opf", "N");
  EXPECT_EQ(Leafmeter::GetUserID("/b/new.opf").GetUtf8(), "N");
  EXPECT_EQ(Leafmeter::GetUserID("/b/one.opf").GetUtf8(), "") << "the oldest entry went";
  EXPECT_EQ(Leafmeter::GetUserID("/b/two.opf").GetUtf8(), "U2b");
  table = lt::prefs::GetStringDictionary("com.quillmark.macleafturner", "Unkown/PUID");
  EXPECT_EQ(table->size(), 101u);
}

}  // namespace
