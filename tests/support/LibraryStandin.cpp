#include "tests/support/LibraryStandin.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/app/AppInstance.h"

namespace lt::test {

std::string LibraryStandinProgram() {
  return std::string(LT_BINARY_DIR) + "/tests/standin/ltlibrary";
}

StandinLog::StandinLog(const std::string& folder) : m_path(folder + "/standin.log") {
  std::ofstream(m_path, std::ios::trunc);
  setenv("LT_STANDIN_LOG", m_path.c_str(), 1);
}

StandinLog::~StandinLog() { End(Pids()); }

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

PrivateBus::PrivateBus() {
  const std::string line =
      FirstLineOf(m_daemon, {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
  if (m_daemon->Pid() <= 0 || line.empty()) return;
  m_address = line;
  if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    m_hadAddress = true;
    m_previousAddress = before;
  }
  setenv("DBUS_SESSION_BUS_ADDRESS", m_address.c_str(), 1);
  // The process's shared connection may still be one to an earlier test's
  // bus, kept alive by a call that never had its answer: the launch calls get
  // a connection of their own to this bus.
  m_connection = g_dbus_connection_new_for_address_sync(
      m_address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!m_connection) return;
  g_dbus_connection_set_exit_on_close(m_connection, FALSE);
  lt::app::UseSessionBus(m_connection);
  // Whatever else of this process takes the shared connection gets one held
  // here, which does not end the process when the daemon goes.
  m_shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (m_shared) g_dbus_connection_set_exit_on_close(m_shared, FALSE);
}

PrivateBus::~PrivateBus() {
  if (!m_address.empty()) {
    if (m_hadAddress)
      setenv("DBUS_SESSION_BUS_ADDRESS", m_previousAddress.c_str(), 1);
    else
      unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  if (m_shared) g_object_unref(m_shared);
  if (!m_connection) return;
  lt::app::UseSessionBus(nullptr);
  g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
  g_object_unref(m_connection);
}

std::string Delimited(std::string text) {
  for (char& c : text)
    if (c == '|') c = '\x01';
  return text;
}

}  // namespace lt::test
