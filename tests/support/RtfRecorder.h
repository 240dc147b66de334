// RtfRecorder: an RtfTarget that records every call of the RTF reader in
// order (the states it is handed included), for the tests and the fuzz entry.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "viewer/markup/RtfState.h"
#include "viewer/markup/RtfTarget.h"

namespace lt::test {

class RtfRecorder : public RtfTarget {
 public:
  enum class Kind { Pre, Write, State, Post };
  struct Event {
    Kind kind;
    std::u16string text;              // Write
    std::shared_ptr<RtfState> state;  // State: the record handed over
  };
  // One stretch of text written under one state (the last one handed over,
  // or a default state before any).
  struct Run {
    std::u16string text;
    RtfState state;
  };

  explicit RtfRecorder(bool accept = true) : m_accept(accept) {}

  void Export(RtfTarget*) override {}
  bool PostProcess() override;
  bool PreProcess() override;
  void setState(RtfState* state, bool changed) override;
  void write(CFAString text) override;
  void setBullet() override {}
  CFAString getText() override { return CFAString(Text()); }

  const std::vector<Event>& Events() const { return m_events; }
  // All text written, joined.
  std::u16string Text() const;
  std::string Utf8() const;
  // The calls as one line: "P", "S", "W(text)" and "E" for PostProcess,
  // separated by spaces, e.g. "P S S W(H) W(i) E".
  std::string Trace() const;
  int Count(Kind kind) const;
  // The text cut into runs wherever a state was handed over (empty runs
  // dropped).
  std::vector<Run> Runs() const;
  // The last state handed over; null before any.
  const RtfState* LastState() const;

 private:
  bool m_accept;
  std::vector<Event> m_events;
};

}  // namespace lt::test
