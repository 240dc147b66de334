/*
 * Finds out whether a newer program version is offered, in separate steps: form the update file's
 * address, download it, read a version and a link out of it, compare versions. The steps don't
 * call one another, so the caller passes each result on. The reader runs as parser callbacks that
 * share one Reader, whose depth and flags say where in the document the parser stands. A download
 * is one heap-allocated Transfer, handed from the calling thread to a worker and then to the main
 * context, so that one thread at a time uses it and no lock is needed.
 */
#include "viewer/app/UpdateCheck.h"

#include <curl/curl.h>
#include <expat.h>
#include <glib.h>

#include <cstring>
#include <thread>
#include <utility>

#include "platform/Preferences.h"

namespace lt::update {
namespace {

// One dot-separated part: its leading digits (without leading zeros) and the
// text after them.
struct Part {
  std::string_view digits, tail;
};

Part SplitPart(std::string_view part) {
  std::size_t n = 0;
  while (n < part.size() && part[n] >= '0' && part[n] <= '9') ++n;
  // Without its leading zeros "007" equals "7", and "0" leaves no digits at all, just like a
  // missing part; so "1.0" and "1" compare as equal.
  std::string_view digits = part.substr(0, n);
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  return {digits, part.substr(n)};
}

int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

int CompareParts(std::string_view a, std::string_view b) {
  // Digits decide first: "10" beats "9" by length, where plain text order would put it lower.
  // Tails count only between equal numbers, and an empty tail sorts lowest, so "2b" is newer than
  // "2".
  Part pa = SplitPart(a), pb = SplitPart(b);
  // Numbers of any length: the longer one is larger, else digit by digit.
  if (pa.digits.size() != pb.digits.size()) return pa.digits.size() < pb.digits.size() ? -1 : 1;
  if (int c = pa.digits.compare(pb.digits)) return Sign(c);
  return Sign(pa.tail.compare(pb.tail));
}

// Cuts the first part off rest, dropping its dot. An exhausted rest gives an empty part again,
// which lets the shorter of two versions be read past its end.
std::string_view NextPart(std::string_view& rest) {
  std::size_t dot = rest.find('.');
  std::string_view part = rest.substr(0, dot);
  rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
  return part;
}

// The position is the language index, so the order is fixed; LanguageElementName's bound must
// match the number of entries.
const char* const kLanguages[] = {
    "english", "japanese", "german",  "korean", "chinesesimple", "chinesetraditional",
    "french",  "spanish",  "italian", "dutch"};

// The search of the update file, run as the document streams by.
struct Reader {
  XML_Parser parser = nullptr;
  std::string language;
  // Number of elements now open; the root's start makes it 1.
  int depth = 0;
  bool damaged = false;
  bool seenProduct = false;  // only the first product element counts
  bool inProduct = false, inLanguage = false, inVersion = false;
  bool found = false;
  std::string version, url;

  static const char* Attribute(const XML_Char** attributes, const char* name) {
    for (int i = 0; attributes[i]; i += 2)
      if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
    return nullptr;
  }

  void Start(const char* name, const XML_Char** attributes) {
    // Counted before any return, since End takes one off for each closing element even after the
    // search is over.
    if (++depth > kMaxDepth) {
      Fail();
      return;
    }
    // Keeps version and url a pair: a later version element can't overwrite the id that belongs to
    // the link found.
    if (found) return;
    if (depth == 2 && !seenProduct && std::strcmp(name, "macleafturner") == 0) {
      seenProduct = inProduct = true;
    } else if (depth == 3 && inProduct && language == name) {
      inLanguage = true;
    } else if (depth == 4 && inLanguage && std::strcmp(name, "version") == 0) {
      inVersion = true;
      if (const char* id = Attribute(attributes, "id")) version = id;
    } else if (depth == 5 && inVersion && std::strcmp(name, "download_location") == 0) {
      if (const char* u = Attribute(attributes, "url")) {
        url = u;
        found = true;
      }
    }
  }

  void End() {
    // The depth still includes the element being closed here, so each number matches the one its
    // flag was set at in Start.
    if (depth == 2) inProduct = false;
    if (depth == 3) inLanguage = false;
    if (depth == 4) inVersion = false;
    --depth;
  }

  // A stop that can't be resumed makes XML_Parse return an error, so the rest of the document goes
  // unread.
  void Fail() {
    damaged = true;
    XML_StopParser(parser, XML_FALSE);
  }
};

void XMLCALL OnStart(void* data, const XML_Char* name, const XML_Char** attributes) {
  static_cast<Reader*>(data)->Start(name, attributes);
}
void XMLCALL OnEnd(void* data, const XML_Char*) { static_cast<Reader*>(data)->End(); }
// Entity declarations (and with them entity expansion) are refused.
void XMLCALL OnEntity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                      const XML_Char*, const XML_Char*, const XML_Char*) {
  static_cast<Reader*>(data)->Fail();
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  // The length is tested first because a string_view need not end in a null byte that would halt
  // the comparison.
  return text.size() >= prefix.size() &&
         g_ascii_strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// ---- the download ----

struct Transfer {
  std::string url, body;
  std::function<void(bool, std::string)> done;
  bool ok = false;
};

size_t OnData(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  // curl takes a count other than the one it offered as a write error, so the result is no longer
  // CURLE_OK.
  if (t->body.size() + n > kMaxUpdateFileBytes) return 0;  // aborts the transfer
  t->body.append(data, n);
  return n;
}

// Hands the answer back to the main thread. (An invoke would run it at once
// on this thread whenever the main context is free to be acquired.)
void Deliver(Transfer* t) {
  GSource* source = g_idle_source_new();
  // Idle sources start at a lower priority, where redrawing and other pending work could hold the
  // answer back.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* t = static_cast<Transfer*>(data);
        // A failed transfer may have left part of a file or an error page here.
        if (!t->ok) t->body.clear();
        t->done(t->ok, std::move(t->body));
        return G_SOURCE_REMOVE;
      },
      t, [](gpointer data) { delete static_cast<Transfer*>(data); });
  // Once attached, the main thread may run the callback and delete t at any moment, so t must not
  // be touched below.
  g_source_attach(source, g_main_context_default());
  g_source_unref(source);
}

// Body of the worker thread. Each path ends in Deliver, also when curl gives no handle, so done is
// answered with ok still false.
void Run(Transfer* t) {
  if (CURL* easy = curl_easy_init()) {
    curl_easy_setopt(easy, CURLOPT_URL, t->url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    // Keeps curl from using signals for time-outs, which is unsuitable in a program with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeout);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT, kTransferTimeout);
    // Refuses a file by its announced length; when none is announced, the count in OnData still
    // holds the limit.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxUpdateFileBytes));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, t);
    CURLcode result = curl_easy_perform(easy);
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    // curl also reports success for a reply such as 404, so the status has to be tested too.
    t->ok = result == CURLE_OK && status == 200;
    if (!t->ok)
      g_debug("update file %s: %s, status %ld", t->url.c_str(), curl_easy_strerror(result), status);
    curl_easy_cleanup(easy);
  }
  Deliver(t);
}

}  // namespace

int CompareVersions(std::string_view a, std::string_view b) {
  while (!a.empty() || !b.empty()) {
    // Stops at the first differing part: "1.2.9" against "1.10" is decided by 2 < 10 and the 9 is
    // never read.
    if (int c = CompareParts(NextPart(a), NextPart(b))) return c;
  }
  return 0;
}

bool IsNewer(std::string_view candidate, std::string_view current) {
  return !candidate.empty() && CompareVersions(candidate, current) > 0;
}

const char* LanguageElementName(int language) {
  return language >= 0 && language < 10 ? kLanguages[language] : nullptr;
}

bool ReadUpdateFile(std::string_view bytes, int language, std::string& version, std::string& url) {
  version.clear();
  const char* name = LanguageElementName(language);
  if (bytes.size() > kMaxUpdateFileBytes) return false;
  Reader reader;
  reader.language = name ? name : "";
  XML_Parser parser = XML_ParserCreate("UTF-8");
  if (!parser) return false;
  // Fail stops the parser through this pointer, so it must be set before parsing starts.
  reader.parser = parser;
  XML_SetUserData(parser, &reader);
  XML_SetElementHandler(parser, OnStart, OnEnd);
  XML_SetEntityDeclHandler(parser, OnEntity);
  const bool parsed =
      XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  if (!parsed || reader.damaged) return false;
  if (!name) return true;  // no language: no version
  version = reader.version;
  if (reader.found) url = reader.url;
  return true;
}

bool IsWebAddress(std::string_view url) {
  std::size_t rest = 0;
  if (StartsWithNoCase(url, "http://"))
    rest = 7;
  else if (StartsWithNoCase(url, "https://"))
    rest = 8;
  else
    return false;
  return url.size() > rest && url[rest] != '/' && url.find_first_of(" \t\r\n") == url.npos;
}

std::string UpdateFileUrl() {
  std::string base = lt::prefs::GetString(kDomain, "UpdateBaseURL").value_or("");
  if (!IsWebAddress(base)) {
    if (!base.empty()) g_debug("update host \"%s\" is no http or https address", base.c_str());
    return "";
  }
  while (!base.empty() && base.back() == '/') base.pop_back();
  // kUpdatePath brings its own leading slash, hence the trimming above.
  return base + kUpdatePath;
}

void FetchAsync(const std::string& url, std::function<void(bool ok, std::string body)> done) {
  // Initialised here on the main thread; the global set-up is not safe to race.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  // Holds its own copy of url, as the caller's string may be gone while the thread still runs.
  auto* t = new Transfer{url, {}, std::move(done)};
  if (!initialised || !IsWebAddress(url)) {
    Deliver(t);  // fails, still answering on the main context
    return;
  }
  std::thread(Run, t).detach();
}

}  // namespace lt::update
