// Event-loop timers on the GLib main context. PPx::Timer fires after a delay
// and then every interval (once when the interval is 0); PPx::IdleTimer
// fires only while the user is idle: first after the delay without input,
// then every interval, with started, idling and stopped notices.
#pragma once
#include <functional>

typedef struct _GSource GSource;

namespace PPx {

class Timer {
 public:
  Timer() = default;
  virtual ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  // (Re)installs the timer; seconds may be fractions.
  void Install(double delay, double interval);
  void Remove();
  bool IsInstalled() const { return m_source != nullptr; }
  // Moves the next firing to `delay` seconds from now.
  void SetNextFireTime(double delay);

 protected:
  // Runs on the main thread; exceptions are caught and dropped.
  virtual void DoTimer() = 0;

 private:
  static int Dispatch(GSource* source, int (*)(void*), void* data);
  GSource* m_source = nullptr;
  long long m_intervalUs = 0;
};

// A timer that calls a function.
class FunctionTimer : public Timer {
 public:
  explicit FunctionTimer(std::function<void()> fn) : m_fn(std::move(fn)) {}

 protected:
  void DoTimer() override { m_fn(); }

 private:
  std::function<void()> m_fn;
};

enum IdleMessage { kIdleStarted = 1, kIdleIdling = 2, kIdleStopped = 3 };

class IdleTimer {
 public:
  IdleTimer() = default;
  virtual ~IdleTimer();
  IdleTimer(const IdleTimer&) = delete;
  IdleTimer& operator=(const IdleTimer&) = delete;

  void Install(double delay, double interval);
  void Remove();
  bool IsInstalled() const { return m_source != nullptr; }
  bool IsIdling() const { return m_idling; }

 protected:
  virtual void DoIdle(IdleMessage message) = 0;

 private:
  static int Tick(void* self);
  GSource* m_source = nullptr;
  double m_delay = 0;
  bool m_idling = false;
};

// An idle timer that calls a member function of its owner for every notice.
template <class T>
class IdleTimerCallback : public IdleTimer {
 public:
  IdleTimerCallback(T* object, void (T::*function)()) : m_object(object), m_function(function) {}

 protected:
  void DoIdle(IdleMessage) override { (m_object->*m_function)(); }

 private:
  T* m_object;
  void (T::*m_function)();
};

}  // namespace PPx
