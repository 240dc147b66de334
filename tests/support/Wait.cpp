/*
 * Single turns for wait loops, pausing briefly when idle so that polling does not spin.
 */
#include "tests/support/Wait.h"

#include <glib.h>

#include "platform/events/EventQueue.h"
#include "platform/threads/Thread.h"

namespace lt::test {

void LoopTurn() { lt::event::RunLoopTurn(10); }

void ContextTurn() {
  // FALSE keeps the iteration from blocking, so the caller gets back to its deadline check.
  if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(2000);
}

void ThreadTurn() {
  LThread::Yield();
  if (!LThread::AnyThreadReady()) g_usleep(500);
}

}  // namespace lt::test
