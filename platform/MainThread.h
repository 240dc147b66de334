// Handing work from a worker thread to the thread that runs the main loop.
#pragma once
#include <functional>

namespace lt {
// Runs fn once on the thread that dispatches the default main context, at
// default priority. Unlike g_main_context_invoke it never runs fn on the
// calling thread, even when the context happens to be free. What the caller
// wrote before the call is visible to fn. If the context is never run again,
// fn is destroyed unrun when the context goes.
void RunOnMain(std::function<void()> fn);
}  // namespace lt
