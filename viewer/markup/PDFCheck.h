// The check a PDF file passes before this process hands it to the PDF
// library: a helper process opens it on a small stack within a time limit
// and, for a page to be shown, reads that page's links, annotations and
// text and draws it. A file that crashes the helper (a chain of actions or
// of patterns deep enough to overflow a stack), makes it fail or outlasts
// the limit is unusable, and so is a page slower to draw than a page may
// be. Whether a file opens is decided once per version of it (path, size,
// modification time) by the first check that runs on it, whatever its page:
// a file that does not open fails every page at once. Each page's own
// verdict is kept too, for the life of the process. One helper is kept
// started and waiting for its request once a PDF file is in sight, so that a
// check does not wait for a process to start.
#pragma once
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/GraphicsTypes.h"

namespace lt::pdf {

// The helper's working stack: half of the 1 MiB of the cooperative threads
// that open PDF files, so that what passes there leaves them room.
inline constexpr std::size_t kCheckStackBytes = 512 * 1024;
// How long one check may take before the helper is killed.
inline constexpr std::chrono::milliseconds kCheckTimeLimit{20000};
// The most processor time a page may take to draw at 96 dpi in the helper:
// the drawing in this process cannot be interrupted, and the window waits
// for it.
inline constexpr std::chrono::milliseconds kPageDrawLimit{2000};
// The helper draws a page at 96 dpi but at most this many pixels on a side.
inline constexpr double kCheckDrawSide = 2048;
// The helper program, found next to the running program unless the
// environment variable names another.
inline constexpr const char* kCheckerName = "leafturner-pdfcheck";
inline constexpr const char* kCheckerVariable = "LT_PDF_CHECKER";

enum class Verdict { Pending, Usable, Unusable };

// A page's boxes in points, origin and size as the file gives them, and how
// far it is turned.
struct PageGeometry {
  CGRect media{}, crop{};
  int rotation = 0;  // clockwise: 0, 90, 180 or 270
  bool QuarterTurn() const { return rotation == 90 || rotation == 270; }
};

// Whether the local file at path may be opened (page 0) and, for a page
// from 1, that page shown. A missing or irregular file is not. A known verdict returns at
// once; otherwise the helper runs, while a cooperative thread other than the
// main one sleeps (other threads run) and the main thread waits, at most the
// time limit: the main thread asks VerdictNow first. Call on the main OS
// thread. A cooperative thread's wait also ends, within a few milliseconds,
// once *stop is set (a load that was stopped): false then, and the check
// goes on, its verdict kept for the next time.
bool IsUsable(const std::string& path, int page = 0, const bool* stop = nullptr);
// The geometry of a page (from 1) that passed its check, which reads it:
// the check of IsUsable(path, page), with its waits, runs first when it has
// not yet. False for a page that is not usable or does not exist.
bool CheckedPageBoxes(const std::string& path, int page, PageGeometry& geometry);
// Never waits: the verdict when known; otherwise Pending, with the check
// started (one per file and page, none for a page of a file known not to
// open) and done called on the main context when it ends.
Verdict VerdictNow(const std::string& path, std::function<void()> done, int page = 0);

// Has a helper started and waiting for the next check, unless one waits
// already. Never waits; cheap to call again. Checks ask for the next one
// themselves.
void PrepareChecker();

// For tests: the number of checks run so far, and of those that had to
// start their helper (none was waiting); the waiting helper's process id
// (0 when none waits); forgetting every verdict; another time limit (zero
// restores the standard one).
int CheckSpawnCount();
int ColdStartCount();
int IdleCheckerPid();
void ForgetCheckVerdicts();
void SetCheckTimeLimit(std::chrono::milliseconds limit);

}  // namespace lt::pdf
