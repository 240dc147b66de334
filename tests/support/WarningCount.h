// Counts the warnings logged that name a text, while it lives. Warnings
// logged by other threads are counted too, but without locking: count only
// what the main thread logs.
#pragma once
#include <glib.h>

#include <string>
#include <utility>

namespace lt::test {

struct WarningCount {
  explicit WarningCount(std::string what) : what(std::move(what)) {
    old = g_log_set_default_handler(&Count, this);
  }
  ~WarningCount() { g_log_set_default_handler(old, nullptr); }
  WarningCount(const WarningCount&) = delete;
  WarningCount& operator=(const WarningCount&) = delete;
  static void Count(const gchar*, GLogLevelFlags level, const gchar* message, gpointer self) {
    auto* me = static_cast<WarningCount*>(self);
    if ((level & G_LOG_LEVEL_WARNING) && std::string(message).find(me->what) != std::string::npos)
      ++me->count;
  }
  std::string what;
  int count = 0;
  GLogFunc old = nullptr;
};

}  // namespace lt::test
