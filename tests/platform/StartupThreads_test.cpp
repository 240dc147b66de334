// The program's start runs the single-instance registration and the font
// preparation on threads of their own while GTK starts on the main thread.
// A class initialised meanwhile on the main thread that names a type such a
// thread is registering (as GTK's start names the application type) must not
// leave the two threads waiting for each other in GObject's type system.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pango/pango.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/app/AppInstance.h"
#include "platform/ui/FontPreparation.h"
#include "tests/support/TestEnv.h"
#include "tests/support/Wait.h"

namespace {

struct Race {
  const char* typeName;         // the type the thread registers
  std::function<GType()> type;  // names it, as a class initialisation would
  std::function<void()> start;  // starts the thread
  std::function<void()> finish;
};
const Race* g_race = nullptr;

// Starts the thread from inside a class's initialisation; once the thread
// is registering its type, the class names it.
void ProbeClassInit(gpointer, gpointer) {
  g_race->start();
  lt::test::WaitUntil([] { return g_type_from_name(g_race->typeName) != 0; },
                      lt::test::kWaitDeadline, [] { g_usleep(1000); });
  g_type_ensure(g_race->type());
}

}  // namespace

TEST(StartupThreads, AClassNamingATypeTheThreadRegistersWaitsForNothing) {
  const std::string lockFolder = lt::test::MakeTempDir("instance");
  std::unique_ptr<lt::app::AppInstance> instance;
  std::unique_ptr<lt::gfx::FontPreparation> fonts;
  const Race races[] = {
      {"GApplication", [] { return G_TYPE_APPLICATION; },
       [&] {
         instance = std::make_unique<lt::app::AppInstance>("com.quillmark.typerace", lockFolder);
         instance->BeginRegister();
       },
       [&] { instance->Register(); }},
      {"PangoFontMap", [] { return PANGO_TYPE_FONT_MAP; },
       [&] {
         fonts = std::make_unique<lt::gfx::FontPreparation>();
         fonts->Start();
       },
       [&] { fonts->Adopt(); }},
  };
  for (const Race& race : races) {
    SCOPED_TRACE(race.typeName);
    // In a process of its own, whose types are still unregistered: a
    // deadlock there ends with its kill.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (g_type_from_name(race.typeName) != 0) _exit(2);
      // No bus: the registration fails at once and the guard decides.
      g_setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", TRUE);
      g_race = &race;
      static const GTypeInfo info = {
          sizeof(GObjectClass), nullptr, nullptr, ProbeClassInit, nullptr, nullptr,
          sizeof(GObject),      0,       nullptr, nullptr};
      const GType probe = g_type_register_static(G_TYPE_OBJECT, "LtProbe", &info, GTypeFlags(0));
      g_type_class_unref(g_type_class_ref(probe));
      race.finish();
      _exit(0);
    }
    int status = 0;
    const bool ended =
        lt::test::WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; },
                            lt::test::kWaitDeadline, [] { g_usleep(10000); });
    if (!ended) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    EXPECT_TRUE(ended) << "the thread and the class initialisation wait for each other";
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 2) {
      ADD_FAILURE() << "the type was registered before the test";
    } else if (ended) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
  }
}
