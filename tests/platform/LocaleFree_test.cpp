// What a file, a server's reply or an address means is the same in every
// locale: each test runs under a Turkish locale (whose capital of 'i' is not
// 'I'), a German one (decimal comma) and a German Latin-1 one (whose letters
// include bytes above 127).
#include <gtest/gtest.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "library/LTLibraryDataManager.h"
#include "library/LibraryValue.h"
#include "library/SimpleOPFParser.h"
#include "library/app/BookListRules.h"
#include "platform/CFURL.h"
#include "platform/Preferences.h"
#include "platform/keyring/Keyring.h"
#include "platform/net/HttpChallenge.h"
#include "platform/net/HttpStream.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/SolidBmp.h"
#include "tests/support/TestEnv.h"
#include "viewer/core/Authentication.h"
#include "viewer/core/HttpDownload.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/LocalPropertyIO.h"

namespace {

using lt::net::HttpChallenge;
using lt::net::HttpResponseHeader;
using lt::net::Url;

// Runs each test with the process's locale set to the parameter, and puts
// the one before back.
class LocaleFree : public ::testing::TestWithParam<const char*> {
 protected:
  // A locale that isn't installed makes setlocale return null and change nothing, so the test is
  // skipped rather than passed under the old locale. The closing assertion guards the other way: a
  // locale that neither leaves 'I' unfolded nor uses a decimal comma would prove nothing.
  void SetUp() override {
    const char* before = setlocale(LC_ALL, nullptr);
    // Copied at once, because the next setlocale call may overwrite the string this pointer refers
    // to.
    m_Before = before ? before : "C";
    if (!setlocale(LC_ALL, GetParam()))
      GTEST_SKIP() << "the locale " << GetParam()
                   << " is not installed (Debian's locales-all package holds it)";
    // The locale does change what the C library's case and number functions do.
    ASSERT_TRUE(std::tolower('I') != 'i' || *localeconv()->decimal_point == ',');
  }
  // GoogleTest runs this after a skipped or failed SetUp too, so m_Before must be set before
  // anything there can return early.
  void TearDown() override { setlocale(LC_ALL, m_Before.c_str()); }

 private:
  std::string m_Before;
};

HttpResponseHeader Reply(const std::string& name, const std::string& value) {
  HttpResponseHeader h;
  h.status = 401;
  h.fields.push_back({name, value});
  return h;
}

std::string Plist(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

// Nearly every word in capitals here holds an 'I', the letter a Turkish tolower leaves alone:
// BASIC folded by the locale would become "basIc" and match nothing. The cases with bytes above
// 127 are aimed at the Latin-1 locale instead.
TEST_P(LocaleFree, ProtocolWordsNamesSchemesAndExtensionsFoldAsciiOnly) {
  const Url book = *Url::Parse("http://h.example/b/book.opf");
  auto challenge = [&](const std::string& name, const std::string& value) {
    return HttpChallenge::FromReply(Reply(name, value), book, false, std::nullopt);
  };
  struct Case {
    const char* what;
    // The lambdas that call challenge hold it by reference, and it holds book the same way, so
    // they may run only inside this test's body, as the loop at its end does.
    std::function<bool()> holds;
  } cases[] = {
      {"a login scheme written BASIC",
       [&] {
         auto c = challenge("WWW-Authenticate", "BASIC realm=\"x\"");
         // The scheme must come back in its usual spelling, not merely be accepted as the reply
         // wrote it.
         return c && c->Scheme() == "Basic";
       }},
      {"a login scheme written DIGEST",
       [&] {
         auto c = challenge("WWW-Authenticate", "DIGEST realm=\"x\", nonce=\"n\", qop=\"auth\"");
         return c && c->Scheme() == "Digest";
       }},
      {"a reply's field name in capitals",
       [&] { return challenge("WWW-AUTHENTICATE", "Basic realm=\"x\"") != nullptr; }},
      {"a host name in capitals",
       [] { return Url::Parse("http://WIKI.EXAMPLE/b.opf")->host == "wiki.example"; }},
      {"a host that goes without the proxy, written in capitals",
       [] {
         lt::net::ProxySettings proxies;
         // With no proxy set, ProxyFor would have nothing to give whatever noProxy says, and the
         // case would pass without comparing the host names.
         proxies.http = Url::Parse("http://proxy.example:3128/");
         proxies.noProxy = "WIKI.EXAMPLE";
         return !proxies.ProxyFor(*Url::Parse("http://wiki.example/b.opf"));
       }},
      {"a file URL's scheme in capitals",
       [] { return PPx::CFURL::FromBytes("FILE:///tmp/b.opz").GetScheme() == "file"; }},
      {"a file URL of a path with non-ASCII letters",
       [] {
         // The literal is split because a hex escape takes every hex digit after it: "\xBCcher"
         // would swallow the 'c'. Both bytes of the letter must be escaped, though a Latin-1
         // isalnum takes C3 for a letter and could let it through.
         return PPx::CFURL::FromFileSystemPath(PPx::CFString::FromUtf8("/B\xC3\xBC"
                                                                       "cher"),
                                               false)
                    .GetUtf8() == "file:///B%C3%BCcher";
       }},
      {"a URL text with a non-ASCII letter is no URL",
       [] {
         return PPx::CFURL::FromString(PPx::CFString::FromUtf8("http://h/\xC2\xB5m")).IsNull();
       }},
      {"a subscription address in capitals",
       [] {
         return lt::library::EqualsIgnoringCase("HTTP://WIKI.EXAMPLE/LIST",
                                                "http://wiki.example/list");
       }},
      {"a package document's title element in capitals",
       [] {
         return SimpleOPFParser::GetTitleFromText(
                    "<package><metadata><dc:TITLE>Kitap</dc:TITLE></metadata></package>") ==
                "Kitap";
       }},
      {"a package document's thumbnail in capitals",
       [] {
         return SimpleOPFParser::GetCoverThumbnailFromText(
                    "<package><THUMBNAIL IMAGE=\"cover.jpg\"/></package>") == "cover.jpg";
       }},
      {"a cover's extension of letters other than ASCII is not kept",
       [] {
         // The picture is really written, since the cover itself must be kept: an empty result
         // fails the case just as a name with the two bytes C2 B5 does.
         const std::string source = lt::test::MakeTempDir("cover") + "/cover.\xC2\xB5";
         lt::test::WriteAll(source, lt::test::SolidBmp(0x336699, 4, 4));
         const std::optional<std::string> kept = LTLibraryDataManager::KeepCover(7, source);
         return kept && kept->find("\xC2\xB5") == std::string::npos;
       }},
      {"the access keys of a menu built from names",
       [] {
         // Called for its effect on taken: "Info" uses up the letter i. "item" must then see its
         // own i as used and move on to t, giving "i_tem"; if 'I' and 'i' did not fold together,
         // it would get i again.
         std::string taken;
         lt::library::booklist::WithMnemonic("Info", taken);
         return lt::library::booklist::WithMnemonic("item", taken) == "i_tem";
       }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.holds()) << c.what;
}

TEST_P(LocaleFree, NumbersInSettingsAndBookFilesReadAsWritten) {
  // Settings: written and read back, and written as any locale writes them.
  const std::string domain = "test.locale.reals";
  // The comparison is exact, so the file must carry enough digits to give back the same double,
  // also for 1.8 and 0.001, which have no exact binary form.
  for (double v : {0.625, 1.8, -2.5, 0.001, 123456.75}) {
    ASSERT_TRUE(lt::prefs::SetReal(domain, "real", v));
    EXPECT_EQ(lt::prefs::GetNumber(domain, "real"), v);
  }
  ASSERT_TRUE(lt::prefs::SetReal(domain, "zoom", 1.8));
  // Looks at the file's text, because reading back alone would also succeed if writer and reader
  // both used a decimal comma.
  EXPECT_NE(lt::test::ReadAll(lt::prefs::DomainFile(domain)).find("<real>1.8"), std::string::npos);

  // A bookmark file's whole number written as a real.
  const std::string marks = lt::test::MakeTempDir("marks") + "/_bm.plist";
  // 1.2e1 is 12. A strtod under a decimal comma stops at the point and gives 1, so the gap tells
  // the two readings apart.
  lt::test::WriteAll(marks, Plist("<dict><key>description</key><dict><key>gap</key>"
                                  "<real>1.2e1</real></dict></dict>"));
  CBookmarkItem style(eNo);
  ASSERT_TRUE(
      LocalPropertyIO().readBookmarkFromFile(&style, nullptr, PPx::CFString::FromUtf8(marks)));
  EXPECT_EQ(style.getGap(), 12);

  // A library file that only the property-list library's own reader takes
  // (a control character in a string).
  std::optional<LibraryData> library = LTLibraryDataManager::ParseLibrary(
      Plist("<dict><key>Book</key><array><dict><key>uuid</key><integer>1</integer>"
            "<key>xPosition</key><real>0.625</real><key>paramData</key><string>a\x01</string>"
            "</dict></array><key>Category</key><dict><key>uuid</key><integer>0</integer>"
            "<key>bookUUIDs</key><array><integer>1</integer></array></dict></dict>"));
  ASSERT_TRUE(library && library->category);
  ASSERT_EQ(library->category->books().size(), 1u);
  // 0.625 is 5/8, exact in binary, so no tolerance is needed; a reader that stopped at the point
  // would give 0.
  EXPECT_EQ(library->category->books()[0]->xPosition(), 0.625);
}

TEST_P(LocaleFree, ALoginWhoseSchemeIsWrittenInCapitalsIsAsked) {
  // Proxy variables from the environment of whoever runs the tests must not draw the request away
  // from the local server.
  for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY"}) unsetenv(v);
  lt::keyring::UseMemoryOnly(true);
  // The test runs once per locale in one process; a login remembered from an earlier run could
  // answer without the question, and asked would stay 0.
  lt::keyring::ClearMemory();
  lt::test::HttpTestServer server;
  const std::string expected = "Basic " + lt::test::HttpTestServer::Base64("reader:pw");
  // The first request carries no login and gets the 401; only a repeat with the expected header
  // gets the body. A client that fails to recognise the capitals in the challenge never reaches
  // the second answer.
  server.On("/b/book.opf", [&](const lt::test::HttpTestRequest& rq) {
    lt::test::HttpTestResponse r;
    if (rq.Header("authorization") == expected) {
      r.body = "the package";
    } else {
      r.status = 401;
      r.headers.push_back({"WWW-AUTHENTICATE", "BASIC realm=\"x\""});
    }
    return r;
  });
  CAuthentication auth{lt::net::ProxySettings{}};
  int asked = 0;
  auth.SetLoginAsker([&](const LoginQuestion&, LoginAnswer& a) {
    ++asked;
    a = LoginAnswer{"reader", "pw", false};
    return true;
  });
  const std::string target = lt::test::MakeTempDir("login") + "/book.opf";
  ASSERT_TRUE(lt::http::DownloadToFile(&auth, server.Url("/b/book.opf"), target, nullptr));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(lt::test::ReadAll(target), "the package");
}

// GoogleTest allows only ASCII letters, digits and underscores in a parameter's name, and the
// names must differ: "de_DE.ISO-8859-1" becomes "de_DE_ISO_8859_1".
std::string LocaleName(const ::testing::TestParamInfo<const char*>& info) {
  std::string name = info.param;
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleFree,
                         ::testing::Values("tr_TR.UTF-8", "de_DE.UTF-8", "de_DE.ISO-8859-1"),
                         LocaleName);

}  // namespace
