// Handing items (local paths or URLs) and a launch-parameter text to another
// program of the suite over the user's session bus: "is it running" asks the
// bus whether its application id has an owner; a running program receives
// the items as its application's open request (the text as the hint, byte
// for byte); a program that does not run is started from its executable
// (argv, no shell) as a background service, and the items follow once its
// id appears on the bus.
#pragma once
#include <functional>
#include <string>
#include <vector>

namespace lt::app {

// How long a started program is given to take its id on the bus.
inline constexpr int kLaunchWaitMs = 5000;

// The D-Bus object path of an application id ("a.b.c" -> "/a/b/c").
std::string ApplicationObjectPath(const std::string& appId);

// The bus form of an item: a URL with a scheme as it stands, a local path as
// a file URL (relative paths against the current folder).
std::string ItemUri(const std::string& item);

// Sends the open request to the owner of appId without waiting for it to be
// handled; false when no session bus runs or the message cannot be written.
bool SendOpen(const std::string& appId, const std::vector<std::string>& items,
              const std::string& hint);

// Starts program as a child of this process in its own session, with
// "--gapplication-service" (start in the background, no window), and waits
// up to waitMs for appId to have an owner, blocking the calling thread. False
// when the program cannot be started or the id does not appear in time.
bool StartService(const std::string& program, const std::string& appId, int waitMs);

// Running: SendOpen. Not running: StartService(program), then SendOpen.
// Blocks up to waitMs; a program with a window to keep responsive uses
// OpenInApplicationAsync. False (nothing sent) when the program does not
// run and program is empty or cannot be started.
bool OpenInApplication(const std::string& appId, const std::string& program,
                       const std::vector<std::string>& items, const std::string& hint,
                       int waitMs = kLaunchWaitMs);

// How a send returns. Written: once the connection has written the request
// (a caller that may end right after it, such as a report at close).
// Queued: at once, the connection's worker thread writing it next; for a
// program that runs on and flushes its connection when it ends, as a
// GApplication's run does.
enum class SendWait { Written, Queued };

// As OpenInApplication, without waiting: a program that does not run is
// started as StartService does, the open is queued, and the calling thread's
// main context watches the bus for appId. When the id appears, the queued
// opens are sent in the order they were asked; when waitMs pass first, they
// are dropped with a warning. One start per application id at a time: opens
// asked while it is pending join its queue. False (nothing sent or queued)
// when the program does not run and cannot be started. An open sent to an
// owner that has just gone (the watch had not seen it yet) starts the
// program then.
// With SendWait::Queued, a request to a running owner that the connection
// then fails to write is reported in the log only.
// When it answers true, done (when given) is called once from the main
// context: true when the owner of appId has answered the request (its
// application handled the open), false when the request was dropped or
// refused. When it answers false, done is not called.
using OpenDone = std::function<void(bool taken)>;
bool OpenInApplicationAsync(const std::string& appId, const std::string& program,
                            const std::vector<std::string>& items, const std::string& hint,
                            int waitMs = kLaunchWaitMs, SendWait wait = SendWait::Written,
                            OpenDone done = {});

// Whether appId has an owner on the session bus, without a round trip: the
// first call sets up a watch of the name, which the calling thread's main
// context keeps current from then on (a loop that does not turn sees no
// change); until the watch has its first answer, the bus is asked. Used by
// OpenInApplicationAsync and SendOpenIfRunning.
bool IsApplicationRunningWatched(const std::string& appId);
// Whether the watch of appId's name has had its first answer (false before
// IsApplicationRunningWatched set one up).
bool IsApplicationOwnerKnown(const std::string& appId);

// Whether a start of OpenInApplicationAsync still waits for appId.
bool IsStartPending(const std::string& appId);

// Sends the open when appId has an owner, or queues it behind a pending
// start of OpenInApplicationAsync; never starts the program. False when
// nothing was sent or queued.
bool SendOpenIfRunning(const std::string& appId, const std::vector<std::string>& items,
                       const std::string& hint);

}  // namespace lt::app
