/*
 * Gives a test its own X server and D-Bus daemon, runs the viewer on them and looks at the result
 * through screenshots and xdotool searches. The display comes up first, then the bus, and each
 * points an environment variable of this process at itself; gdbus and xdotool, run through the
 * shell, find their session that way. Teardown runs in the opposite order and puts the variables
 * back. The waits take screenshots repeatedly and judge them by functions the test supplies, while
 * the window searches keep "no window" apart from "no answer".
 */
#include "tests/support/PrivateSession.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/app/AppInstance.h"
#include "platform/app/Launcher.h"
#include "tests/support/Screenshot.h"
#include "tests/support/Wait.h"

namespace lt::test {

bool ScreenPixels::Take(GdkDisplay* display, const std::string& savePath) {
  if (!display) return false;
  GdkWindow* root = gdk_screen_get_root_window(gdk_display_get_default_screen(display));
  width = gdk_window_get_width(root);
  height = gdk_window_get_height(root);
  GdkPixbuf* shot = gdk_pixbuf_get_from_window(root, 0, 0, width, height);
  if (!shot) return false;
  if (!savePath.empty()) gdk_pixbuf_save(shot, savePath.c_str(), "png", nullptr, nullptr);
  const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
  const guchar* p = gdk_pixbuf_get_pixels(shot);
  // Pixels are stored row by row without padding, so (x, y) is at y * width + x, whatever the row
  // stride of the source.
  px.resize(std::size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const guchar* q = p + y * stride + x * channels;
      px[std::size_t(y) * width + x] = (std::uint32_t(q[0]) << 16) | (q[1] << 8) | q[2];
    }
  g_object_unref(shot);
  return true;
}

bool ScreenPixels::Save(const std::string& path) const {
  if (width <= 0 || height <= 0) return false;
  GdkPixbuf* image = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  if (!image) return false;
  // Rows may be padded, so they are stepped by the stride; without alpha a pixel takes 3 bytes.
  const int stride = gdk_pixbuf_get_rowstride(image);
  guchar* p = gdk_pixbuf_get_pixels(image);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      guchar* q = p + y * stride + x * 3;
      const std::uint32_t c = At(x, y);
      q[0] = guchar(c >> 16), q[1] = guchar(c >> 8), q[2] = guchar(c);
    }
  const bool saved = gdk_pixbuf_save(image, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(image);
  return saved;
}

ScreenPixels::Patch ScreenPixels::Find(std::uint32_t rgb, int tolerance) const {
  // The patch starts inside out, with left and top huge and right and bottom -1, so the first
  // match sets all four edges. Without a match the count stays 0 and the width and height are
  // meaningless.
  Patch p;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      if (!NearColour(At(x, y), rgb, tolerance)) continue;
      ++p.count;
      p.left = std::min(p.left, x), p.top = std::min(p.top, y);
      p.right = std::max(p.right, x), p.bottom = std::max(p.bottom, y);
    }
  return p;
}

std::string ScreenPixels::Patch::Describe() const {
  // A 10 x 4 block at (5, 7) reads "40@5,7 10x4". A patch without matches also gives a constant
  // text, so a colour that stays absent counts as settled.
  return std::to_string(count) + "@" + std::to_string(left) + "," + std::to_string(top) + " " +
         std::to_string(Width()) + "x" + std::to_string(Height());
}

std::function<std::string(const ScreenPixels&)> PatchOf(std::uint32_t rgb, int tolerance) {
  // The colour and tolerance are captured by value, so the function outlives this call.
  return [=](const ScreenPixels& s) { return s.Find(rgb, tolerance).Describe(); };
}

std::function<std::string(const ScreenPixels&)> CountOf(std::uint32_t rgb, int tolerance) {
  // Place and size are left out: a patch that moves without changing its count looks unchanged
  // here.
  return [=](const ScreenPixels& s) { return std::to_string(s.Count(rgb, tolerance)); };
}

PrivateDisplay::PrivateDisplay() {
  // Kept before anything can change DISPLAY; an empty optional means it was not set at all.
  if (const char* former = getenv("DISPLAY")) m_Former = former;
  // With -displayfd 1 the server picks a free display number itself and writes it to its standard
  // output.
  const std::string number = FirstLineOf(m_Xvfb, {"/usr/bin/Xvfb", "-displayfd", "1", "-screen",
                                                  "0", "1280x1024x24", "-nolisten", "tcp"});
  if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return;
  m_Name = ":" + number;
  // The server writes its number once it listens; it counts as up when a
  // connection has been made (a server that ended at once makes none).
  WaitFor([&] { return (m_Display = gdk_display_open(m_Name.c_str())) || !m_Xvfb->Running(); });
  // DISPLAY changes only once the connection stands, so a failed start leaves the former value in
  // force.
  if (m_Display) setenv("DISPLAY", m_Name.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay() {
  // The connection is closed while the server still runs: Xlib ends the process when a server goes
  // away under an open connection.
  if (m_Display) gdk_display_close(m_Display);
  m_Xvfb.reset();
  if (m_Former)
    setenv("DISPLAY", m_Former->c_str(), 1);
  else
    unsetenv("DISPLAY");
}

PrivateBus::PrivateBus() {
  // --nofork keeps the daemon as the direct child, so the process held in m_daemon is the daemon
  // itself.
  const std::string line =
      FirstLineOf(m_daemon, {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1"});
  if (m_daemon->Pid() <= 0 || line.empty()) return;
  // Set only when the environment is about to change; the destructor takes a non-empty address as
  // the sign that there is something to put back.
  m_address = line;
  if (const char* before = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
    // The flag tells a variable that was set but empty from one that was not set.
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
  // A connection from g_bus_get_sync ends the process on close by default, so this must be turned
  // off before the daemon stops.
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
  // The launch calls are taken off this connection before it is closed. The daemon still runs at
  // this point, as its member is destroyed after this body.
  lt::app::UseSessionBus(nullptr);
  g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
  g_object_unref(m_connection);
}

PrivateSession::PrivateSession() : m_Screen(std::make_unique<PrivateDisplay>()) {
  // The bus is not started without a display, so m_Bus stays null in that case.
  if (!m_Screen->Ok()) {
    m_Error = "no private display";
    return;
  }
  m_Bus = std::make_unique<PrivateBus>();
  if (!m_Bus->Ok()) m_Error = "no private session bus";
}

PrivateSession::~PrivateSession() {
  // The viewer uses both services, so it goes before them.
  m_Program.reset();
  m_Bus.reset();
  m_Screen.reset();
}

void PrivateSession::StartViewer(const std::vector<std::string>& args) {
  std::vector<std::string> argv{std::string(LT_BINARY_DIR) + "/leafturner"};
  argv.insert(argv.end(), args.begin(), args.end());
  // The new program is created before the assignment lets go of an earlier one.
  m_Program = std::make_unique<Child>(argv);
}

ScreenPixels PrivateSession::Shot(const std::string& savePath) const {
  // Without a display the result is 0 x 0 with no pixels, on which At must not be called.
  ScreenPixels shot;
  shot.Take(Display(), savePath);
  return shot;
}

bool PrivateSession::WaitForShot(ScreenPixels& shot,
                                 const std::function<bool(const ScreenPixels&)>& done,
                                 const std::string& savePath) const {
  bool ok = false;
  WaitFor([&] {
    ok = shot.Take(Display()) && done(shot);
    return ok;
  });
  // Saved once after the wait, also when it ran out, so that the picture shows what the test last
  // saw.
  if (!savePath.empty()) shot.Save(savePath);
  return ok;
}

bool PrivateSession::WaitForSettledShot(
    ScreenPixels& shot, const std::function<std::string(const ScreenPixels&)>& describe,
    const std::function<bool(const ScreenPixels&)>& done, const std::string& savePath,
    std::chrono::milliseconds span) const {
  // Empty at first, so the first screenshot counts as a change and starts the clock.
  std::optional<std::string> last;
  std::chrono::steady_clock::time_point since;
  return WaitForShot(
      shot,
      [&](const ScreenPixels& now) {
        const auto taken = std::chrono::steady_clock::now();
        std::string description = describe(now);
        // A change starts the span anew: with a span of 1000 ms and changes at 0 and 300 ms, no
        // screenshot before 1300 ms can end the wait.
        if (description != last) {
          last = std::move(description);
          since = taken;
          return false;
        }
        // done is asked only once the span has passed; if it says no, the wait goes on without
        // restarting the clock.
        return taken - since >= span && done(now);
      },
      savePath);
}

std::string Shell(const std::string& command) {
  std::string out;
  // Only standard output is read, and the exit status is dropped; callers that need it have the
  // command print it. A failed popen gives an empty string.
  if (FILE* f = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, f)) out += buffer;
    pclose(f);
  }
  return out;
}

std::string ShellLine(const std::string& command) {
  std::string out = Shell(command);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

namespace {
// The gdbus call of org.gtk.Actions.<method> of the application appId.
std::string ActionsCall(const std::string& appId, const std::string& method,
                        const std::string& args) {
  // The parts go into the command line as they are, so args must already be quoted for the shell.
  // Output is discarded, which leaves the exit status as the only result.
  return "gdbus call --session --dest " + appId + " --object-path " +
         lt::app::ApplicationObjectPath(appId) + " --method org.gtk.Actions." + method + " " +
         args + " >/dev/null 2>&1";
}
}  // namespace

bool CallActions(const std::string& appId, const std::string& method, const std::string& args) {
  // The output is just the status printed by echo: 0 for an answered call, 124 when timeout ended
  // it.
  return ShellLine("timeout 10 " + ActionsCall(appId, method, args) + "; echo $?") == "0";
}

bool ActivateAction(const std::string& appId, const std::string& action) {
  // The empty list is the action's parameter and the empty dictionary the platform data.
  return CallActions(appId, "Activate", action + " '[]' '{}'");
}

std::unique_ptr<Child> StartAction(const std::string& appId, const std::string& action) {
  // exec puts gdbus in the shell's place, so the Child returned stands for the call itself. No
  // timeout applies here.
  return std::make_unique<Child>(std::vector<std::string>{
      "/bin/sh", "-c", "exec " + ActionsCall(appId, "Activate", action + " '[]' '{}'")});
}

void ClickAt(int x, int y, int times) {
  Shell("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click --repeat " +
        std::to_string(times) + " --delay 100 1");
}

std::optional<std::vector<std::string>> SearchWindows(const std::string& criteria) {
  std::string out =
      Shell("timeout 5 xdotool search --onlyvisible " + criteria + " 2>&1; echo \"#$?\"");
  // Searched from the end, since an error message may hold a '#' too.
  const std::size_t mark = out.rfind('#');
  if (mark == std::string::npos) return std::nullopt;
  std::string status = out.substr(mark + 1);
  while (!status.empty() && status.back() == '\n') status.pop_back();
  out.resize(mark);
  // xdotool search ends with 1 when nothing matches.
  if (status != "0" && status != "1") return std::nullopt;
  std::vector<std::string> ids;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    // Empty lines are skipped, so a search without hits gives an empty list.
    if (end > start) ids.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  // Window ids are numbers; anything else is an error message.
  for (const auto& id : ids)
    if (id.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return ids;
}

namespace {
std::optional<std::vector<std::string>> Titled(const std::string& title) {
  // xdotool takes the name as a regular expression; the anchors keep it from matching part of a
  // longer title.
  return SearchWindows("--name '^" + title + "$'");
}
}  // namespace

std::vector<std::string> Windows(const std::string& title) {
  std::optional<std::vector<std::string>> shown;
  // An answered search ends the wait even when it found nothing; only unanswered ones are
  // repeated, 50 ms apart.
  WaitUntil([&] { return (shown = Titled(title)).has_value(); }, kWaitDeadline,
            [] { usleep(50 * 1000); });
  return shown.value_or(std::vector<std::string>());
}

std::string FirstWindow(const std::string& title) {
  auto shown = Titled(title);
  return shown && !shown->empty() ? shown->front() : std::string();
}

bool NoWindow(const std::string& title) {
  auto shown = Titled(title);
  // An unanswered search gives false, so a caller waiting for a window to go keeps waiting.
  return shown && shown->empty();
}

}  // namespace lt::test
