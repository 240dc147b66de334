// Reading what the library manager's stand-in program (tests/standin)
// received.
#pragma once
#include <signal.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace lt::test {

// The stand-in program in the build tree.
std::string LibraryStandinProgram();

// One request item as the stand-in wrote it.
struct StandinRecord {
  std::string item;
  std::string hint;
  bool operator==(const StandinRecord&) const = default;
};

// The log of one stand-in: the file it appends to, its records and its pid.
class StandinLog {
 public:
  // A fresh log file in folder; $LT_STANDIN_LOG names it for programs
  // started from now on.
  explicit StandinLog(const std::string& folder);
  // Ends every stand-in that wrote to this log.
  ~StandinLog();
  StandinLog(const StandinLog&) = delete;
  StandinLog& operator=(const StandinLog&) = delete;

  const std::string& Path() const { return m_path; }
  std::vector<StandinRecord> Records() const;
  std::vector<int> Pids() const;
  // Whether pid still names a process started under this log (its
  // environment names this log): a stand-in that ended may have left its pid
  // to another test's process by the time the test ends.
  bool Started(int pid) const;
  // Sends SIGTERM to each of pids that Started.
  void End(const std::vector<int>& pids) const;
  // Waits until at least n records arrived.
  bool WaitForRecords(std::size_t n) const;

 private:
  std::string m_path;
};

// "a|b" with each '|' standing for the 0x01 delimiter of launch texts.
std::string Delimited(std::string text);

}  // namespace lt::test
