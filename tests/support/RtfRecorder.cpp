/*
 * Appends one event to a single list for each recorded call of the RTF reader, in call order. The
 * query methods keep no results of their own: text, trace, counts and runs are worked out from
 * that list each time. Nothing empties the list, so a recorder used for two documents holds the
 * events of both.
 */
#include "tests/support/RtfRecorder.h"

#include "platform/Encoding.h"

namespace lt::test {

bool RtfRecorder::PreProcess() {
  m_events.push_back({Kind::Pre, {}, nullptr});
  // The event is stored before the answer, so a refused document still shows its "P".
  return m_accept;
}

bool RtfRecorder::PostProcess() {
  m_events.push_back({Kind::Post, {}, nullptr});
  return true;
}

void RtfRecorder::setState(RtfState* state, bool) {
  // The event takes ownership of the raw pointer; handing over the same one twice would delete it
  // twice.
  m_events.push_back({Kind::State, {}, std::shared_ptr<RtfState>(state)});
}

void RtfRecorder::write(CFAString text) {
  m_events.push_back({Kind::Write, text.GetUnits(), nullptr});
}

std::u16string RtfRecorder::Text() const {
  std::u16string s;
  for (const Event& e : m_events)
    if (e.kind == Kind::Write) s += e.text;
  return s;
}

std::string RtfRecorder::Utf8() const { return lt::text::EncodeUtf8(Text()); }

std::string RtfRecorder::Trace() const {
  std::string s;
  for (const Event& e : m_events) {
    if (!s.empty()) s += ' ';
    switch (e.kind) {
      case Kind::Pre:
        s += "P";
        break;
      case Kind::State:
        s += "S";
        break;
      case Kind::Post:
        s += "E";
        break;
      case Kind::Write:
        s += "W(" + lt::text::EncodeUtf8(e.text) + ")";
        break;
    }
  }
  return s;
}

int RtfRecorder::Count(Kind kind) const {
  int n = 0;
  for (const Event& e : m_events) n += e.kind == kind;
  return n;
}

std::vector<RtfRecorder::Run> RtfRecorder::Runs() const {
  std::vector<Run> runs;
  Run current{{}, RtfState()};
  for (const Event& e : m_events) {
    if (e.kind == Kind::Write) {
      current.text += e.text;
    } else if (e.kind == Kind::State) {
      // A state ends the run before it. The calls S W(H) W(i) S S W(x) give the runs "Hi" and "x":
      // the middle state wrote nothing and is dropped.
      if (!current.text.empty()) runs.push_back(current);
      current = Run{{}, *e.state};
    }
  }
  // No state follows the last run to close it, so it is added here.
  if (!current.text.empty()) runs.push_back(current);
  return runs;
}

const RtfState* RtfRecorder::LastState() const {
  for (auto it = m_events.rbegin(); it != m_events.rend(); ++it)
    if (it->kind == Kind::State) return it->state.get();
  return nullptr;
}

}  // namespace lt::test
