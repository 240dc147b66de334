// Modal loops a quit can end. A loop that runs until the reader answers (a
// full-screen view, a dialog, a print job) registers how it is ended while it
// runs; a termination request ends them all, so that the quit itself runs
// from the main loop and never from inside one of them.
#pragma once
#include <functional>

namespace lt::event {

class ModalLoop {
 public:
  // end makes the loop return soon (as the reader's cancel would).
  explicit ModalLoop(std::function<void()> end);
  ~ModalLoop();
  ModalLoop(const ModalLoop&) = delete;
  ModalLoop& operator=(const ModalLoop&) = delete;

 private:
  friend void EndModalLoops();
  std::function<void()> m_End;
};

// Ends every modal loop now running: the registered ones, innermost first,
// then every modal GTK dialog on screen, answered as its close box answers.
void EndModalLoops();

// True while the main thread runs a handler from inside a nested loop (one
// of ours or a GTK dialog's), that is below the outermost turn.
bool InNestedLoop();

}  // namespace lt::event
