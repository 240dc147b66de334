#include "tests/support/LibraryStandin.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace lt::test {

std::string LibraryStandinProgram() {
  return std::string(LT_BINARY_DIR) + "/tests/standin/ltlibrary";
}

StandinLog::StandinLog(const std::string& folder) : m_path(folder + "/standin.log") {
  std::ofstream(m_path, std::ios::trunc);
  setenv("LT_STANDIN_LOG", m_path.c_str(), 1);
}

StandinLog::~StandinLog() { End(Pids()); }

// Entries in environ are separated by NUL bytes, and the whole entry must match. A process that is
// gone yields no entries, hence false. Refusing 0 and negative numbers matters to End, because
// kill would treat them as process groups.
bool StandinLog::Started(int pid) const {
  if (pid <= 0) return false;
  std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
  const std::string mark = "LT_STANDIN_LOG=" + m_path;
  for (std::string entry; std::getline(in, entry, '\0');)
    if (entry == mark) return true;
  return false;
}

void StandinLog::End(const std::vector<int>& pids) const {
  for (int pid : pids)
    if (Started(pid)) kill(pid, SIGTERM);
}

std::vector<StandinRecord> StandinLog::Records() const {
  std::vector<StandinRecord> records;
  std::ifstream in(m_path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("pid ", 0) == 0) continue;
    std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    StandinRecord r{line.substr(0, tab), ""};
    // Undoes the escaping: backslash and n become a newline, and a backslash before another
    // character yields that character. A lone backslash at the end is kept.
    for (std::size_t i = tab + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        r.hint += line[i + 1] == 'n' ? '\n' : line[i + 1];
        ++i;
      } else {
        r.hint += line[i];
      }
    }
    records.push_back(r);
  }
  return records;
}

std::vector<int> StandinLog::Pids() const {
  std::vector<int> pids;
  std::ifstream in(m_path);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("pid ", 0) == 0) pids.push_back(std::atoi(line.c_str() + 4));
  return pids;
}

bool StandinLog::WaitForRecords(std::size_t n) const {
  return WaitFor([&] { return Records().size() >= n; });
}

std::string Delimited(std::string text) {
  for (char& c : text)
    if (c == '|') c = '\x01';
  return text;
}

}  // namespace lt::test
