// Every off-thread worker kept busy until released (at the latest when this
// goes, or at the wait deadline), so that work handed off meanwhile waits
// its turn: tests of what happens to waiting work.
#pragma once
#include <atomic>
#include <memory>
#include <thread>

#include "platform/threads/OffThread.h"
#include "tests/support/Wait.h"

namespace lt::test {

class BusyWorkers {
 public:
  BusyWorkers() {
    for (int i = 0; i < lt::threads::kMaxWorkers; ++i)
      lt::threads::StartOffMainThread(
          [released = m_Released] {
            WaitUntil([&] { return released->load(); }, kWaitDeadline,
                      [] { std::this_thread::yield(); });
          },
          [] {});
  }
  ~BusyWorkers() { Release(); }
  BusyWorkers(const BusyWorkers&) = delete;
  BusyWorkers& operator=(const BusyWorkers&) = delete;
  void Release() { m_Released->store(true); }

 private:
  std::shared_ptr<std::atomic<bool>> m_Released = std::make_shared<std::atomic<bool>>(false);
};

}  // namespace lt::test
