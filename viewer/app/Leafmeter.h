// Leafmeter: the reading-statistics reporter of one book window whose book
// names a statistics server. A cooperative worker with its own queue: the
// main thread queues the book's opening, page turns, links followed out of
// the book and its closing, and the worker sends each as one POST to the
// server. The main thread never waits for the server. Also keeps the table
// of user ids per book in the viewer's preferences.
#pragma once
#include <string>

#include "platform/memory/Handle.h"
#include "viewer/core/AppThread.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ReadingTracker.h"

// One queued event; the message that carries it owns it.
class FlipData : public CObject {
 public:
  ~FlipData() override = default;

  CFAString m_Server;  // open: the server's base URL
  CFAString m_First;   // page: left page; click: the link followed
  CFAString m_Second;  // page: right page; click: the page holding the link
  CFAString m_Book;    // open: the book's location
  CFAString m_UserId;  // open: the user id stored for the book
  double m_Time = 0;   // days, when queued
};

class Leafmeter : public CAppThread, public IReadingTracker {
 public:
  static constexpr long kMessageId = 10000;
  enum Kind : long { kOpen = 10001, kClose = 10002, kPage = 10003, kClick = 10004 };

  // Made suspended; the first queued event starts it. When Run ends (after a
  // stop request and the last queued event) the object deletes itself.
  Leafmeter(bool preemptive, unsigned long stackSize, LThread::EThreadOption options,
            void** result);
  ~Leafmeter() override;

  // Always queued.
  void OpenTrack(CFAString server, CFAString book);
  void CloseTrack();
  // Queued only while a visit is open; the identifiers are cleaned with
  // RemoveOurNameSpace and the prefix "http://qumark/".
  void PageFlipTrack(CFAString left, CFAString right) override;
  void PageClickTrack(CFAString page, CFAString link) override;
  bool IsTracking() const override { return m_VisitOpen; }

  // text without prefix when it begins with it (case-sensitive), then
  // without blanks and tabs at both ends.
  static CFAString RemoveOurNameSpace(CFAString text, CFAString prefix);
  // Now, in days since 1 January 2001 00:00 GMT.
  static double GetCurrentTime();
  // The reporter of the front visible book window; null when there is none.
  static Leafmeter* GetCurrentAnalyzer();
  // The user-id table (the viewer preference "Unkown/PUID").
  static void SetUserID(CFAString book, CFAString userId);
  static CFAString GetUserID(CFAString book);
  // Splits a reply into lines: breaks at CR, LF or CR LF; a break at the end
  // starts no further line; reading stops at a NUL byte.
  static void FillStrListFromBuffer(CStringList& lines, Handle body);
  static void FillStrListFromBuffer(CStringList& lines, const std::string& body);
  // The value of a reply line: leading blanks, an optional sign and digits; 0
  // when the line does not begin with a number.
  static long long LineValue(const PPx::CFString& line);

  bool IsVisitOpen() const { return m_VisitOpen; }

  // ---- program end and tests ----
  // Reporters that have not ended yet.
  static int LiveCount();
  // Runs the main context until every reporter has ended or ms have passed;
  // then stops the transfers of those left and gives them a moment to end.
  // Returns true when none is left.
  static bool FinishAll(long ms);
  // The clock GetCurrentTime reads; null restores the system's.
  using Clock = double (*)();
  static void SetClock(Clock clock);

 protected:
  void* Run() override;
  void ProcessTrack(CMsg msg);

 private:
  void Post(long kind, FlipData* data);
  // POSTs the request lines to path under the server's base URL.
  bool Send(const CFAString& base, const char* path, std::string* reply);
  void AddLine(const char* key, const PPx::CFString& value);
  void AddLine(const char* key, long long value);
  void DoOpen(const FlipData& data);
  void DoPage(const FlipData& data);
  void DoClick(const FlipData& data);
  void DoClose();
  void ResetVisit();

  CStringList m_Lines;
  CFAString m_ServerUrl;
  CFAString m_Key;
  double m_LastEventTime = 0;
  double m_Clock = 0;
  bool m_VisitOpen = false;
  // Set at program end: the transfer under way and those after it give up.
  unsigned char m_Stop = 0;
};
