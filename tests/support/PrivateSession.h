// Programs run by end-to-end tests on an X display and a D-Bus session of
// their own (a private Xvfb and dbus-daemon, stopped with the object), and
// screenshots of that display read back as pixels.
#pragma once
#include <gdk/gdk.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace lt::test {

// The screen's pixels as 0xRRGGBB words.
struct ScreenPixels {
  // The pixels near one colour: their count and bounding box.
  struct Patch {
    int count = 0, left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    // Width over height.
    double Aspect() const { return double(Width()) / Height(); }
    // Whether the patch fills its bounding box to at least percent.
    bool Solid(int percent = 95) const {
      return count > 0 && count >= Width() * Height() * percent / 100;
    }
    // Its count, place and size ("count@left,top widthxheight"), for a
    // settled-screen description or a failure message.
    std::string Describe() const;
  };

  int width = 0, height = 0;
  std::vector<std::uint32_t> px;

  // Reads the whole screen; saves it as a PNG file too when savePath is set.
  bool Take(GdkDisplay* display, const std::string& savePath = "");
  // Writes these pixels as a PNG file.
  bool Save(const std::string& path) const;
  std::uint32_t At(int x, int y) const { return px[std::size_t(y) * width + x]; }
  int Count(std::uint32_t rgb, int tolerance = 20) const { return Find(rgb, tolerance).count; }
  Patch Find(std::uint32_t rgb, int tolerance = 20) const;
};

// Whether every channel of the 0xRRGGBB colour rgb is below `below`: ink.
inline bool Dark(std::uint32_t rgb, int below = 110) {
  return int(rgb >> 16) < below && int(rgb >> 8 & 0xFF) < below && int(rgb & 0xFF) < below;
}

// Descriptions of a screen for WaitForSettledShot: the patch of one colour
// (its count, place and size), or only the count of its pixels.
std::function<std::string(const ScreenPixels&)> PatchOf(std::uint32_t rgb, int tolerance = 20);
std::function<std::string(const ScreenPixels&)> CountOf(std::uint32_t rgb, int tolerance = 20);

// How long a screen stays the same before a test takes it as settled.
inline constexpr std::chrono::milliseconds kSettleSpan{1000};

// An X display of its own (a private Xvfb) that DISPLAY points at while the
// object lives; DISPLAY gets its former value back when the display stops.
// The object holds a connection to it from the start: the display counts as
// up only once it has answered, and a server that always has a client does
// not reset each time the last program on it quits.
class PrivateDisplay {
 public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // Whether the display is up; its name (":N") and this process's
  // connection to it when it is.
  bool Ok() const { return m_Display != nullptr; }
  const std::string& Name() const { return m_Name; }
  GdkDisplay* Display() const { return m_Display; }
  // Whether the server still runs (for a test's message when a program
  // could not reach it).
  bool Running() const { return m_Xvfb && m_Xvfb->Running(); }

 private:
  std::unique_ptr<Child> m_Xvfb;
  std::string m_Name;
  GdkDisplay* m_Display = nullptr;
  std::optional<std::string> m_Former;
};

// A dbus-daemon of the test's own, its address set as the session bus for
// this process and the programs it starts (until the object goes); the
// daemon ends with the object.
// This process's connection to it is held open and does not end the process
// when the daemon goes.
class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  bool Ok() const { return m_connection != nullptr; }
  const std::string& Address() const { return m_address; }

 private:
  std::unique_ptr<Child> m_daemon;
  std::string m_address;
  std::string m_previousAddress;  // the session bus before, set again at the end
  bool m_hadAddress = false;
  GDBusConnection* m_connection = nullptr;  // the launch calls' connection
  GDBusConnection* m_shared = nullptr;      // the process's shared one, held
};

// A private display and a private bus, for programs started by a test.
class PrivateSession {
 public:
  // Starts the display and the bus and points DISPLAY and
  // DBUS_SESSION_BUS_ADDRESS of this process (and so of the programs it
  // starts) at them; Error() says what failed.
  PrivateSession();
  // Stops the program first, then the bus and the display; gives DISPLAY and
  // DBUS_SESSION_BUS_ADDRESS back their former values.
  ~PrivateSession();
  PrivateSession(const PrivateSession&) = delete;
  PrivateSession& operator=(const PrivateSession&) = delete;

  // Empty when the display and the bus are up.
  const std::string& Error() const { return m_Error; }
  GdkDisplay* Display() const { return m_Screen->Display(); }
  // Whether the display's server still runs (for a test's message when a
  // program could not reach it).
  bool DisplayRunning() const { return m_Screen->Running(); }

  // Starts the viewer program of the build tree with these arguments.
  void StartViewer(const std::vector<std::string>& args);
  Child* Program() const { return m_Program.get(); }
  // Takes a screenshot.
  ScreenPixels Shot(const std::string& savePath = "") const;
  // Takes screenshots until done holds for one of them or the deadline of
  // WaitFor has passed; returns done's last answer. shot keeps the last
  // screenshot taken, so that a test reads its results from the very screen
  // that satisfied the wait (the screen may change again right after); it
  // is saved to savePath when that is set.
  bool WaitForShot(ScreenPixels& shot, const std::function<bool(const ScreenPixels&)>& done,
                   const std::string& savePath = "") const;
  // The same for a screen that has settled: done holds for it, and its
  // description (what the test measures of it) has stayed the same in every
  // screenshot for at least span. Two screenshots in a row that agree are
  // not enough: on a loaded machine a program drawing an animation frame by
  // frame can be held up between two frames for longer than that.
  bool WaitForSettledShot(ScreenPixels& shot,
                          const std::function<std::string(const ScreenPixels&)>& describe,
                          const std::function<bool(const ScreenPixels&)>& done,
                          const std::string& savePath = "",
                          std::chrono::milliseconds span = kSettleSpan) const;

 private:
  std::unique_ptr<PrivateDisplay> m_Screen;
  std::unique_ptr<PrivateBus> m_Bus;
  std::unique_ptr<Child> m_Program;
  std::string m_Error;
};

// Runs a shell command (xdotool, for one) and returns its standard output.
std::string Shell(const std::string& command);
// The same without the newlines that end it.
std::string ShellLine(const std::string& command);
// Calls org.gtk.Actions.<method> (with args, as gdbus takes them) of the
// application appId over the session bus and waits at most 10 s for the
// answer; true when the call was answered without an error.
bool CallActions(const std::string& appId, const std::string& method, const std::string& args = "");
// Activates the application's action (one without a parameter), the same way.
bool ActivateAction(const std::string& appId, const std::string& action);
// The same without waiting for the answer (an action that runs a modal
// loop answers only once that ends): the call, running.
std::unique_ptr<Child> StartAction(const std::string& appId, const std::string& action);
// Moves the pointer to (x, y) and clicks button 1 there `times` times.
void ClickAt(int x, int y, int times = 1);

// The visible windows an xdotool search with criteria finds, one id each;
// nullopt when the search did not answer (it timed out on a loaded display,
// or an X error ended it when a window went while it looked), so that a
// wait for no window never takes a failed search for one.
std::optional<std::vector<std::string>> SearchWindows(const std::string& criteria);
// The visible windows titled exactly title, searching again until a search
// answers (empty when none does before the deadline).
std::vector<std::string> Windows(const std::string& title);
// For waits, one search each: the first visible window titled exactly
// title, empty when none is shown or the search did not answer ...
std::string FirstWindow(const std::string& title);
// ... and true only when the search answered that no window is titled title.
bool NoWindow(const std::string& title);

}  // namespace lt::test
