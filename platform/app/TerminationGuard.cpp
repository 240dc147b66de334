/*
 * Listens for termination signals on a detached thread with its own main context, so a stuck main
 * thread cannot hold them up. The first signal starts a timer on that context; a second signal or
 * the timer leads to EndNow. Once the thread runs, it alone touches the Guard, which therefore
 * needs no lock.
 */
#include "platform/app/TerminationGuard.h"

#include <glib-unix.h>
#include <glib.h>
#include <signal.h>

#include <mutex>
#include <thread>

namespace lt::app {

namespace {

struct Guard {
  GMainContext* context = nullptr;
  long graceMs = kTerminationGraceMs;
  // Shared by the three signals: a SIGINT followed by a SIGTERM counts as two requests.
  bool heard = false;
};

// The default action of SIGTERM, whatever handler the main loop installed.
[[noreturn]] void EndNow() {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // A blocked SIGTERM would stay pending after raise, so this thread unblocks it once the default
  // action is back in place.
  pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
  raise(SIGTERM);
  _exit(128 + SIGTERM);
}

gboolean OnSignal(gpointer data) {
  auto* guard = static_cast<Guard*>(data);
  // A second request: the first one's quit did not end the program.
  if (guard->heard) EndNow();
  guard->heard = true;
  GSource* grace = g_timeout_source_new(guint(guard->graceMs));
  g_source_set_callback(
      grace,
      [](gpointer) -> gboolean {
        g_warning("the program did not end within its grace after a termination request");
        EndNow();
      },
      nullptr, nullptr);
  g_source_attach(grace, guard->context);
  g_source_unref(grace);
  // The source must stay attached for a repeat of the same signal to be heard.
  return G_SOURCE_CONTINUE;
}

}  // namespace

void GuardTermination(long graceMs) {
  static std::once_flag once;
  std::call_once(once, [graceMs] {
    auto* guard = new Guard;  // for the process's life
    guard->graceMs = graceMs;
    guard->context = g_main_context_new();
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
      GSource* source = g_unix_signal_source_new(sig);
      g_source_set_callback(source, &OnSignal, guard, nullptr);
      g_source_attach(source, guard->context);
      g_source_unref(source);
    }
    std::thread([guard] {
      for (;;) g_main_context_iteration(guard->context, TRUE);
    }).detach();
  });
}

}  // namespace lt::app
