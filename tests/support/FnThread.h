// A cooperative thread that runs one function, for tests that need a second
// thread beside the main one.
#pragma once
#include <functional>
#include <utility>

#include "platform/threads/Thread.h"

namespace lt::test {

class FnThread : public LThread {
 public:
  explicit FnThread(std::function<void()> fn)
      : LThread(false, 0, threadOption_Default, nullptr), m_fn(std::move(fn)) {}

 protected:
  void* Run() override {
    m_fn();
    return nullptr;
  }

 private:
  std::function<void()> m_fn;
};

}  // namespace lt::test
