// While a wait turns the main loop from inside a window's own handler (an
// unpack or a download during a book's open), a window's close, which
// deletes the window's book and objects, must not run: this takes the close
// events that come meanwhile, calls stop (which ends the wait soon), and
// posts them again once it goes, after the wait has returned.
#pragma once
#include <functional>
#include <utility>
#include <vector>

#include "platform/events/EventQueue.h"
#include "platform/events/WindowEvents.h"

class HeldWindowCloses : public lt::event::Interceptor {
 public:
  explicit HeldWindowCloses(std::function<void()> stop) : m_stop(std::move(stop)) {}
  ~HeldWindowCloses() override {
    for (const auto& e : m_held) lt::event::PostEvent(e, kEventPriorityStandard);
  }
  bool Intercept(const PPx::SysCarbonEvent& e) override {
    if (e.GetClass() != kEventClassWindow || e.GetKind() != kEventWindowClose) return false;
    m_held.push_back(e);
    if (m_stop) m_stop();
    return true;
  }

 private:
  std::function<void()> m_stop;
  std::vector<PPx::SysCarbonEvent> m_held;
};
