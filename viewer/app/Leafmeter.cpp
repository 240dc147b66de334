/*
 * Reports the reading of a book to a statistics server and keeps a preference table of user ids by
 * book. Calls on the main thread put their arguments and the time into a FlipData and queue it;
 * Run takes the messages in turn and ProcessTrack turns them into request lines and a POST. A
 * visit must be opened first: the server's reply supplies the key that later reports repeat and
 * the time their clock starts from, and until then page turns and clicks are dropped. m_Lines is
 * rebuilt for each report, while m_Clock and m_LastEventTime carry the visit's time between
 * reports.
 */
#include "viewer/app/Leafmeter.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <vector>

#include "platform/Preferences.h"
#include "platform/net/HttpMessage.h"
#include "viewer/app/DocumentApp.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/Paths.h"

namespace {

constexpr const char* kDomain = "com.quillmark.macleafturner";
// The user-id table's key, spelled as it always was, and the order in which
// its books were added, kept beside it so that the oldest can be given up.
constexpr const char* kUserIdKey = "Unkown/PUID";
constexpr const char* kUserIdOrderKey = "Unkown/PUIDOrder";
// The table counts as full above this many entries.
constexpr std::size_t kUserIdMax = 100;
constexpr const char* kOurNameSpace = "http://qumark/";
constexpr double kMsPerDay = 86400000.0;
// Seconds between 1 January 1970 and 1 January 2001, both 00:00 GMT.
constexpr double kEpoch2001 = 978307200.0;
// The close report's pause before the reporter ends.
constexpr unsigned long kCloseSleepMs = 1000;

Leafmeter::Clock g_Clock = nullptr;
// Holds each reporter from its construction until Run or the destructor removes it; FinishAll
// waits for this set to become empty.
std::set<Leafmeter*>& Live() {
  static std::set<Leafmeter*> live;
  return live;
}

// A value as it may go into a request line: no CR, LF or NUL, which would
// split or cut the body.
PPx::CFString CleanValue(const PPx::CFString& value) {
  std::u16string units = value.GetUnits();
  std::erase_if(units, [](char16_t c) { return c == u'\r' || c == u'\n' || c == 0; });
  return PPx::CFString(std::move(units));
}

bool IsWebUrl(const CFAString& text) {
  CFAString lower = text.Lower();
  return lower.Left(7) == "http://" || lower.Left(8) == "https://";
}

// The book as the open report names it: a web book's URL, a local book's
// file name (the folders of the reader's disk stay on the disk).
CFAString ReportedBook(const CFAString& book) {
  if (IsWebUrl(book)) return book;
  return CFAString(GetFileName(book, true));
}

}  // namespace

Leafmeter::Leafmeter(bool preemptive, unsigned long stackSize, LThread::EThreadOption options,
                     void** result)
    : CAppThread(preemptive, stackSize, options, result) {
  Live().insert(this);
}

Leafmeter::~Leafmeter() {
  // Run has already erased a reporter that ended by itself, and a second erase does nothing; this
  // covers one deleted from outside.
  Live().erase(this);
  // Unwinds a thread deleted before its end while the members still live.
  if (!IsDone() && LThread::GetCurrentThread() != this) DeleteThread();
  // Events still queued own their FlipData, so they are taken off and freed here. A close event
  // carries null, which delete accepts.
  CMsg msg;
  while (PeekMessage(msg, kMessageId, kMessageId, true))
    delete reinterpret_cast<FlipData*>(msg.m_param2);
}

// ---- queuing (main thread) ----

void Leafmeter::Post(long kind, FlipData* data) {
  CMsg* msg = new (std::nothrow) CMsg;
  if (!msg) {
    delete data;
    return;
  }
  msg->m_id = kMessageId;
  msg->m_param1 = kind;
  msg->m_param2 = reinterpret_cast<long>(data);
  PostThreadEvent(msg);
  // Run suspends itself when its queue is empty, so the message has to be queued before the thread
  // is resumed.
  if (Suspended()) Resume();
}

void Leafmeter::OpenTrack(CFAString server, CFAString book) {
  auto* data = new FlipData;
  data->m_Server = server;
  data->m_Book = book;
  data->m_UserId = GetUserID(book);
  // The time is taken when the event is queued, so a slow server does not distort the intervals
  // reported later.
  data->m_Time = GetCurrentTime();
  Post(kOpen, data);
}

void Leafmeter::CloseTrack() { Post(kClose, nullptr); }

void Leafmeter::PageFlipTrack(CFAString left, CFAString right) {
  // The worker sets this flag only after the server has accepted the opening; turns made before
  // that are dropped, not kept for later.
  if (!m_VisitOpen) return;
  auto* data = new FlipData;
  data->m_First = RemoveOurNameSpace(left, kOurNameSpace);
  data->m_Second = RemoveOurNameSpace(right, kOurNameSpace);
  data->m_Time = GetCurrentTime();
  Post(kPage, data);
}

void Leafmeter::PageClickTrack(CFAString page, CFAString link) {
  if (!m_VisitOpen) return;
  auto* data = new FlipData;
  // The link goes first and the page second, the reverse of the parameters; DoClick relies on this
  // order.
  data->m_First = RemoveOurNameSpace(link, kOurNameSpace);
  data->m_Second = RemoveOurNameSpace(page, kOurNameSpace);
  data->m_Time = GetCurrentTime();
  Post(kClick, data);
}

// ---- helpers ----

CFAString Leafmeter::RemoveOurNameSpace(CFAString text, CFAString prefix) {
  if (!prefix.IsEmpty() && text.GetLength() >= prefix.GetLength() &&
      text.Left(static_cast<unsigned>(prefix.GetLength())) == prefix)
    text = text.Mid(static_cast<unsigned>(prefix.GetLength()),
                    static_cast<unsigned>(text.GetLength() - prefix.GetLength()));
  return text.StripWhiteSpace();
}

double Leafmeter::GetCurrentTime() {
  if (g_Clock) return g_Clock();
  // Microseconds since 1970 become days since 2001: Unix second 978350400 is 43200 s past the
  // epoch and gives 0.5.
  return (static_cast<double>(g_get_real_time()) / 1e6 - kEpoch2001) / 86400.0;
}

void Leafmeter::SetClock(Clock clock) { g_Clock = clock; }

Leafmeter* Leafmeter::GetCurrentAnalyzer() {
  DocumentApp* app = DocumentApp::getApp();
  if (!app) return nullptr;
  WindowRef front = app->GetFrontDocumentWindow();
  if (!front) return nullptr;
  CMainframe* main = CMainframe::FromWindow(front);
  return main ? main->GetLeafmeter() : nullptr;
}

CFAString Leafmeter::GetUserID(CFAString book) {
  auto table = lt::prefs::GetStringDictionary(kDomain, kUserIdKey);
  // A missing table and an unknown book both give an empty id, which the open report then sends as
  // an empty "uid=" line.
  if (!table) return CFAString();
  auto it = table->find(book.GetUtf8());
  return it == table->end() ? CFAString() : CFAString(PPx::CFString::FromUtf8(it->second));
}

void Leafmeter::SetUserID(CFAString book, CFAString userId) {
  std::map<std::string, std::string> table = lt::prefs::GetStringDictionary(kDomain, kUserIdKey)
                                                 .value_or(std::map<std::string, std::string>{});
  // The insertion order: entries it does not know count as the oldest.
  std::vector<std::string> stored =
      lt::prefs::GetStringArray(kDomain, kUserIdOrderKey).value_or(std::vector<std::string>{});
  // Rebuilt so that it names each table key exactly once. With keys a, b, c and a stored order c,
  // x, a, the result is b, c, a: b is unknown and goes first, x has no entry and is dropped.
  std::vector<std::string> order;
  for (const auto& [key, value] : table)
    if (std::find(stored.begin(), stored.end(), key) == stored.end()) order.push_back(key);
  for (const auto& key : stored)
    if (table.count(key) && std::find(order.begin(), order.end(), key) == order.end())
      order.push_back(key);

  const std::string key = book.GetUtf8();
  // A known book keeps its place, so the entry given up is the one added first, not the one least
  // recently used. With 100 entries a new book makes 101; with 101 it replaces the oldest and the
  // count stays.
  if (!table.count(key)) {
    // A full table gives up its oldest entry for a new book.
    if (table.size() > kUserIdMax && !order.empty()) {
      table.erase(order.front());
      order.erase(order.begin());
    }
    order.push_back(key);
  }
  table[key] = userId.GetUtf8();
  // The order is written only if the table was. Should the second write fail, the next call finds
  // the new key missing from the order and counts it as oldest.
  if (!lt::prefs::SetStringDictionary(kDomain, kUserIdKey, table) ||
      !lt::prefs::SetStringArray(kDomain, kUserIdOrderKey, order))
    g_warning("the user id of a book could not be stored");
}

void Leafmeter::FillStrListFromBuffer(CStringList& lines, const std::string& body) {
  std::size_t end = body.find('\0');
  if (end == std::string::npos) end = body.size();
  std::size_t start = 0;
  while (start < end) {
    std::size_t brk = body.find_first_of("\r\n", start);
    if (brk == std::string::npos || brk >= end) {
      lines.AddTail(CFAString(reinterpret_cast<const unsigned char*>(body.data() + start),
                              static_cast<int>(end - start)));
      break;
    }
    lines.AddTail(CFAString(reinterpret_cast<const unsigned char*>(body.data() + start),
                            static_cast<int>(brk - start)));
    start = brk + 1;
    // CR LF is one break, but two separate breaks give an empty line between them. This matters to
    // DoOpen, which accepts exactly four lines: one break after the key is fine, two make five.
    if (body[brk] == '\r' && start < end && body[start] == '\n') ++start;
  }
}

void Leafmeter::FillStrListFromBuffer(CStringList& lines, Handle body) {
  if (!body) return;
  FillStrListFromBuffer(lines, std::string(*body, static_cast<std::size_t>(GetHandleSize(body))));
}

long long Leafmeter::LineValue(const PPx::CFString& line) {
  const std::u16string& units = line.GetUnits();
  std::size_t i = 0;
  while (i < units.size() && units[i] == u' ') ++i;
  bool negative = false;
  // The sign is consumed here; a sign without digits gives 0, and " -42x" gives -42.
  if (i < units.size() && (units[i] == u'-' || units[i] == u'+')) negative = units[i++] == u'-';
  long long value = 0;
  for (; i < units.size() && units[i] >= u'0' && units[i] <= u'9'; ++i) {
    // Digits past what a day number or a time needs are ignored, not overflowed.
    if (value > 100000000000000LL) break;
    value = value * 10 + (units[i] - u'0');
  }
  return negative ? -value : value;
}

int Leafmeter::LiveCount() { return static_cast<int>(Live().size()); }

bool Leafmeter::FinishAll(long ms) {
  auto wait = [](long span) {
    // Measured on the monotonic clock, in microseconds, so a change of the system time cannot
    // stretch or cut the wait.
    const gint64 end = g_get_monotonic_time() + gint64(span) * 1000;
    while (!Live().empty() && g_get_monotonic_time() < end)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  };
  wait(ms);
  for (Leafmeter* meter : Live()) {
    // The stop flag and the end request are set before the thread is resumed, so a suspended
    // reporter finds both when Run continues.
    meter->m_Stop = 1;
    meter->Terminate();
    if (meter->Suspended()) meter->Resume();
    meter->Wake();
  }
  wait(1000);
  return Live().empty();
}

// ---- the reporter thread ----

void* Leafmeter::Run() {
  m_Key = "";
  CMsg msg;
  while (!Terminated()) {
    if (PeekMessage(msg, kMessageId, kMessageId, true))
      ProcessTrack(msg);
    else
      Suspend();
  }
  while (PeekMessage(msg, kMessageId, kMessageId, true)) ProcessTrack(msg);
  // No member may be touched after the delete. The destructor runs on this very thread and
  // therefore skips DeleteThread.
  Live().erase(this);
  delete this;
  return nullptr;
}

void Leafmeter::ProcessTrack(CMsg msg) {
  auto* data = reinterpret_cast<FlipData*>(msg.m_param2);
  m_Lines.RemoveAll();
  bool failed = false;
  try {
    switch (msg.m_param1) {
      case kOpen:
        if (data) DoOpen(*data);
        break;
      case kPage:
        if (data) DoPage(*data);
        break;
      case kClick:
        if (data) DoClick(*data);
        break;
      case kClose:
        DoClose();
        break;
      default:
        break;
    }
  } catch (const std::exception& e) {
    g_warning("a reading report failed: %s", e.what());
    failed = true;
  } catch (...) {
    g_warning("a reading report failed");
    failed = true;
  }
  // An exception leaves DoClose before it clears m_VisitOpen, so the visit is ended here instead.
  if (failed && msg.m_param1 == kClose) ResetVisit();
  delete data;
}

void Leafmeter::AddLine(const char* key, const PPx::CFString& value) {
  CFAString line(key);
  line += CleanValue(value);
  m_Lines.AddTail(line);
}

void Leafmeter::AddLine(const char* key, long long value) {
  AddLine(key, PPx::CFString::FromUtf8(std::to_string(value)));
}

bool Leafmeter::Send(const CFAString& base, const char* path, std::string* reply) {
  // The report's path goes onto the base's path: a query or fragment of the
  // base stays behind it rather than swallowing the path.
  std::optional<lt::net::Url> url = lt::net::Url::AppendToPath(base.GetUtf8(), path);
  if (!url) return false;
  Handle body = nullptr;
  // The address of m_Stop is passed, not its value, so that FinishAll can also stop a transfer
  // already under way.
  bool ok = CFlpUtil::PostRequestToServer(PPx::CFString::FromUtf8(url->text), m_Lines,
                                          reply ? &body : nullptr, &m_Stop);
  if (reply && body) *reply = std::string(*body, static_cast<std::size_t>(GetHandleSize(body)));
  DisposeHandle(body);
  return ok;
}

void Leafmeter::DoOpen(const FlipData& data) {
  // A new opening ends the previous visit at once; if the request or its reply fails, no visit is
  // open.
  m_VisitOpen = false;
  AddLine("opf=", ReportedBook(data.m_Book));
  AddLine("uid=", data.m_UserId);
  AddLine("ver=", CFAString("2.0"));
  m_LastEventTime = data.m_Time;
  std::string reply;
  if (!Send(data.m_Server, "/bOpen.cgi", &reply)) return;
  CStringList lines;
  FillStrListFromBuffer(lines, reply);
  if (lines.GetCount() != 4 || lines[0] != PPx::CFString("ok")) return;
  // The second line is a day number and the third the milliseconds within that day: 7300 and
  // 43200000 give 7300.5.
  m_Clock = double(LineValue(lines[1])) + double(LineValue(lines[2])) / kMsPerDay;
  m_Key = lines[3];
  m_ServerUrl = data.m_Server;
  // Set last, since from here on the main thread queues turns and clicks.
  m_VisitOpen = true;
}

void Leafmeter::DoPage(const FlipData& data) {
  if (!m_VisitOpen) return;
  const double elapsed = data.m_Time - m_LastEventTime;
  const double days = std::trunc(m_Clock);
  AddLine("l=", data.m_First);
  AddLine("r=", data.m_Second);
  // The time since the opening or the last page report, in hundredths of a second: 2.345 s gives
  // 234.
  AddLine("ts=", static_cast<long long>(std::trunc(elapsed * kMsPerDay / 10)));
  AddLine("td=", static_cast<long long>(days));
  // td and tt come from the clock before it advances, so they give the time of the previous event:
  // 7300.5 gives 7300 and 43200000.
  AddLine("tt=", static_cast<long long>(std::trunc((m_Clock - days) * kMsPerDay)));
  AddLine("key=", m_Key);
  Send(m_ServerUrl, "/bPage.cgi", nullptr);
  // Both values move together, even when Send returns false. If it throws, neither moves and the
  // next page report covers the whole interval.
  m_Clock += elapsed;
  m_LastEventTime = data.m_Time;
}

void Leafmeter::DoClick(const FlipData& data) {
  if (!m_VisitOpen) return;
  // A click reports its own moment but leaves the clock alone, so the next page's "ts" still
  // counts from the last page report.
  const double t = m_Clock + (data.m_Time - m_LastEventTime);
  const double days = std::trunc(t);
  AddLine("rp=", data.m_Second);
  AddLine("cl=", data.m_First);
  AddLine("td=", static_cast<long long>(days));
  AddLine("tt=", static_cast<long long>(std::trunc((t - days) * kMsPerDay)));
  AddLine("key=", m_Key);
  Send(m_ServerUrl, "/bClick.cgi", nullptr);
}

void Leafmeter::DoClose() {
  if (!m_VisitOpen) return;
  AddLine("key=", m_Key);
  Send(m_ServerUrl, "/bClose.cgi", nullptr);
  // The visit still counts as open during this pause; turns queued meanwhile are discarded by
  // DoPage, which runs after the flag is cleared.
  if (!m_Stop) Sleep(kCloseSleepMs);
  m_VisitOpen = false;
}

void Leafmeter::ResetVisit() {
  m_ServerUrl = "";
  m_Key = "";
  m_Clock = 0;
  m_VisitOpen = false;
}
