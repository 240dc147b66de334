// Answers the program's alerts in tests that run it in-process.
#pragma once
#include <glib.h>

#include <string>
#include <vector>

namespace lt::test {

// While it lives, every visible alert (a GTK message dialog) is answered with
// `answer` (the default button unless changed) every 50 ms of the main loop,
// and its main and secondary texts are kept in the order the alerts came.
// GTK's progress window of a print job is left alone.
class AlertAnswerer {
 public:
  AlertAnswerer();
  ~AlertAnswerer();
  AlertAnswerer(const AlertAnswerer&) = delete;
  AlertAnswerer& operator=(const AlertAnswerer&) = delete;

  // Stops answering before the end of the answerer's life.
  void Stop();

  int answer = 1;
  std::vector<std::string> texts, details;

 private:
  static gboolean Tick(gpointer self);
  guint m_Source = 0;
};

}  // namespace lt::test
