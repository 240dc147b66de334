// The viewer's process start and end: the preparation before the event loop
// (menu bar check, the cache and the locks of the last run cleared when no
// other viewer runs, page types registered), the loop itself with the
// application object, and the tidying after it. Everything runs on the main
// thread but the single-instance registration and the preparation of the
// first text's fonts, which run on threads of their own while the display
// opens.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace lt::app {
class AppInstance;
}
namespace lt::fs {
class RunLock;
}

// The separator of launch parameters: 0x01 once BeginProgram has run.
extern char delimiter[2];

void BeginProgram();
// Runs the application until it quits. instance (may be null) delivers the
// books other starts hand over; startFiles are this start's own books.
void RunProgram(lt::app::AppInstance* instance = nullptr,
                const std::vector<std::string>& startFiles = {});
void EndProgram();
// The file whose lock every viewer on this home folder holds a share of
// while it runs: in the data folder, which holds the cache folder.
std::string RunLockPath();
// Takes this viewer's share of the run lock into share, to be kept for the
// whole run, and, when no other viewer holds it, first clears what the last
// run left: the cache folder, the HTML rules compiled (ClearCompiledRules)
// and, in the OPZ work folder, what
// ClearDeadLock clears. A viewer that finds another one running (which may
// be unpacking a book or showing one), or a lock file it cannot lock, clears
// nothing: a later start alone on the home folder does. Returns whether it
// cleared.
bool ClearLastRun(std::unique_ptr<lt::fs::RunLock>& share);
// Unlocks every book folder of the OPZ work folder and deletes every other
// entry at that level (lock files, hidden folders of killed unpacks), then
// keeps the unpacked books within the cache's limits
// (ExtractBook::EvictUnpacked). The hidden folders and the books evicted,
// which may hold up to the limit of an archive's files each, are deleted on
// a thread of their own: the call does not wait for them, and a quit before
// they are gone leaves the rest to the next start.
void ClearDeadLock();
// Deletes one hidden folder of a killed unpack, on the thread ClearDeadLock
// starts (tests replace it; null restores the deletion).
using StaleFolderRemover = void (*)(const std::string& folder);
void SetStaleFolderRemover(StaleFolderRemover remover);
// The OPZ work folder (StringFunc::GetOpzWorkDir).
std::string OpzWorkFolder();

// Runs the program: the single-instance check, then the three phases; an
// exception that reaches it is shown in an alert. Returns the exit status.
int ViewerMain(int argc, char** argv);
