// One running instance per user and application id, on the D-Bus session
// bus: the first start owns the id; a later start hands its files (and the
// launch-parameter text, byte for byte, as the open hint) to the first and
// ends. A file lock in the user's folder keeps the rule when no bus runs.
// The instance also offers the application's "quit" action on the bus.
#pragma once
#include <gio/gio.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace lt::app {

class AppInstance {
 public:
  // Items and the hint that reached the primary instance: each item a local
  // path, or a URL with a scheme other than "file" as it was given.
  using OpenHandler =
      std::function<void(const std::vector<std::string>& items, const std::string& hint)>;
  using ActivateHandler = std::function<void()>;
  using QuitHandler = std::function<void()>;

  // lockFolder: where the per-user guard file is kept (made when missing).
  AppInstance(const char* appId, std::string lockFolder);
  ~AppInstance();
  AppInstance(const AppInstance&) = delete;
  AppInstance& operator=(const AppInstance&) = delete;

  enum class Role { Primary, Remote, Blocked };
  // Starts registering the id on a thread of its own: the bus connection and
  // the name request then overlap the caller's own start-up work. Register
  // waits for it and settles the role; nothing else may be asked of the
  // instance meanwhile. Does nothing while a registration runs or after one
  // succeeded.
  void BeginRegister();
  // Registers the id (or finishes what BeginRegister started). Primary: this
  // process is the instance (and holds the guard); Remote: another instance
  // owns the id (Forward reaches it); Blocked: another instance runs but
  // cannot be reached (no bus).
  Role Register();

  // Remote only: hands the files (or, with none, an activation) to the
  // primary instance and waits until the bus has taken the message.
  bool Forward(const std::vector<std::string>& paths, const std::string& hint);

  // Primary only: what to do with files handed over; called from the main
  // context (the event loop's turns).
  void SetOpenHandler(OpenHandler handler) { m_open = std::move(handler); }
  void SetActivateHandler(ActivateHandler handler) { m_activate = std::move(handler); }
  // Primary only: what the "quit" action asks for.
  void SetQuitHandler(QuitHandler handler) { m_quit = std::move(handler); }

  // Primary only: delivers files of this process's own command line the
  // same way as files handed over by another start.
  void OpenLocally(const std::vector<std::string>& paths, const std::string& hint);

  // Primary only: gives up the place of the running instance (the name on
  // the bus and the guard) while the process still has work left before it
  // ends, so that a new start becomes the running instance itself instead of
  // handing its files to a process on its way out. Once is enough; later
  // calls do nothing.
  void Release();

 private:
  static void OnOpen(GApplication*, GFile** files, gint count, gchar* hint, gpointer self);
  static void OnActivate(GApplication*, gpointer self);
  static void OnQuit(GSimpleAction*, GVariant*, gpointer self);
  bool TakeGuard();
  void MakeApplication();

  std::thread m_registering;  // BeginRegister's, until Register joins it
  bool m_registered = false;  // g_application_register's answer
  GError* m_registerError = nullptr;

  std::string m_appId;
  std::string m_lockFolder;
  GApplication* m_app = nullptr;
  int m_guardFd = -1;
  bool m_released = false;
  OpenHandler m_open;
  ActivateHandler m_activate;
  QuitHandler m_quit;
};

// Whether some process owns the application id on the session bus; false
// without a bus or when the bus does not answer within a second.
bool IsApplicationRunning(const char* appId);

// The session-bus connection that IsApplicationRunning and the launch calls
// (Launcher.h) use: the process's shared one unless UseSessionBus named
// another. Null without a bus; the caller unrefs it.
GDBusConnection* SessionBus();
// Makes those calls use connection (a reference is kept until it is
// replaced); null goes back to the process's shared connection. A test
// gives each of its session buses a connection of its own this way.
void UseSessionBus(GDBusConnection* connection);

}  // namespace lt::app
