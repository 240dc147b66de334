/*
 * Runs a book's automatic page flipping by turning its settings and a page range into a process
 * object that this class owns. At most one process exists at a time: ExecAutoFlip ends the
 * previous one before it makes the next, and Trigger, Play and Stop do nothing without one.
 */
#include "viewer/flip/AtFpInterface.h"

#include <climits>
#include <string>

#include "viewer/package/Autoflip.h"
#include "viewer/package/BookAttributes.h"
#include "viewer/package/Flipdoc.h"

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

}  // namespace

CAtFpInterface::CAtFpInterface() = default;

CAtFpInterface::~CAtFpInterface() { StopAutoFlip(); }

// Trims blanks, drops an "ms" ending in either case and reads the leading digits: " 1500 ms "
// gives 1500, "2.5" gives 2, and text without a leading digit gives 0.
int CAtFpInterface::ParseInterval(const PPx::CFString& text) {
  std::string s = text.GetUtf8();
  std::size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  s = s.substr(begin, end - begin);
  if (s.size() >= 2) {
    const char m = s[s.size() - 2], t = s[s.size() - 1];
    if ((m == 'm' || m == 'M') && (t == 's' || t == 'S')) s.resize(s.size() - 2);
  }
  long long value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Capped after each digit, so the next multiplication cannot overflow.
    if (value >= INT_MAX) return INT_MAX;
  }
  return static_cast<int>(value);
}

void CAtFpInterface::GetAutoFlipOpts(CFlipdoc* doc, TDirectionMode& direction, TActionMode& action,
                                     int& interval) {
  CAutoflip* setting = doc ? doc->getBookAttribute()->m_pAutoflip : nullptr;
  // The outputs stay untouched here, so ExecAutoFlip goes on with the values its members already
  // have.
  if (!setting) return;
  const std::string way = setting->getFlipDirection().GetUtf8();
  // The match is exact and case-sensitive; any other text means forward, as any unknown end action
  // below means repeat.
  direction = way == "manual"     ? kAutoFlipManual
              : way == "backward" ? kAutoFlipBackward
                                  : kAutoFlipForward;
  const std::string atEnd = setting->getAtend().GetUtf8();
  action = atEnd == "stop"      ? kAutoFlipStop
           : atEnd == "reverse" ? kAutoFlipReverse
                                : kAutoFlipRepeat;
  interval = ParseInterval(setting->getFlipInterval());
}

void CAtFpInterface::ExecAutoFlip(CCustomFlipview* view, CFlipdoc* doc, int firstPage, int lastPage,
                                  int currentPage) {
  GetAutoFlipOpts(doc, m_Direction, m_Action, m_Interval);
  StopAutoFlip();
  TAutoFlipRecord record;
  record.firstPage = firstPage;
  record.lastPage = lastPage;
  // An odd page is moved up to the next even one: 5 becomes 6, while 6 stays.
  record.currentPage = currentPage % 2 ? currentPage + 1 : currentPage;
  record.direction = m_Direction;
  record.action = m_Action;
  m_Process = std::make_unique<CAutoFlipProc>(view, m_Interval, record);
  m_Process->DoFirstTime();
}

void CAtFpInterface::StopAutoFlip() {
  if (!m_Process) return;
  m_Process->StopTimer();
  m_Process.reset();
}

void CAtFpInterface::Trigger() {
  if (m_Process) m_Process->DoFirstTime();
}

void CAtFpInterface::Play() {
  if (m_Process) m_Process->StartTimer();
}

void CAtFpInterface::Stop() {
  if (m_Process) m_Process->StopTimer();
}

// The value is kept even without a process, but the next ExecAutoFlip replaces it when the book
// has autoflip settings.
void CAtFpInterface::SetInterval(int ms) {
  m_Interval = ms;
  if (m_Process) m_Process->SetInterval(ms);
}
