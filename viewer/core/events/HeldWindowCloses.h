// While a wait turns the main loop from inside a window's own handler (an
// unpack or a download during a book's open), a window's close, which
// deletes the window's book and objects, must not run: this takes the close
// events that come meanwhile, calls stop (which ends the wait soon), and
// posts them again once it goes, after the wait has returned. Inside an
// outer hold, the closes go to that hold instead (its stop is called as it
// would be for a close of its own), so that its caller knows of them at
// once and they are carried out only after its own wait.
#pragma once
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "platform/events/EventQueue.h"
#include "platform/events/WindowEvents.h"

class HeldWindowCloses : public lt::event::Interceptor {
 public:
  explicit HeldWindowCloses(std::function<void()> stop) : m_stop(std::move(stop)) {
    Holds().push_back(this);
  }
  ~HeldWindowCloses() override {
    auto& holds = Holds();
    auto self = std::find(holds.begin(), holds.end(), this);
    HeldWindowCloses* outer = self != holds.begin() && self != holds.end() ? *(self - 1) : nullptr;
    if (self != holds.end()) holds.erase(self);
    for (const auto& e : m_held) {
      if (outer)
        outer->Intercept(e);
      else
        lt::event::PostEvent(e, kEventPriorityStandard);
    }
  }
  bool Intercept(const PPx::SysCarbonEvent& e) override {
    if (e.GetClass() != kEventClassWindow || e.GetKind() != kEventWindowClose) return false;
    m_held.push_back(e);
    if (m_stop) m_stop();
    return true;
  }

 private:
  // The holds now in place, innermost last.
  static std::vector<HeldWindowCloses*>& Holds() {
    static std::vector<HeldWindowCloses*> holds;
    return holds;
  }

  std::function<void()> m_stop;
  std::vector<PPx::SysCarbonEvent> m_held;
};
