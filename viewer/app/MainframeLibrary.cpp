// CMainframe: telling the library manager about the books the window opens
// and closes, and handing it the web archives it downloads for the viewer.
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "platform/app/AppInstance.h"
#include "platform/app/Launcher.h"
#include "platform/app/ProgramPaths.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/LaunchText.h"
#include "viewer/package/BookCustomization.h"
#include "viewer/pages/App.h"

namespace {

constexpr const char* kLibraryId = "com.quillmark.macltlib";
constexpr const char* kViewerId = "com.quillmark.macleafturner";
constexpr const char* kLibraryProgram = "ltlibrary";

bool IsExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

// Reports of opened and closed books wait for the application's start-up
// hold: the library manager's start must not compete with the first book's
// cover for the processor. Queued in one list, they keep their order.
void AfterStartupHold(std::function<void()> report) {
  if (CApp* app = CApp::getApp())
    app->AfterStartupHold(std::move(report));
  else
    report();
}

}  // namespace

bool GetCreatorApplicationPSN(OSType creator) {
  if (creator == FourCC("LTLB")) return lt::app::IsApplicationRunning(kLibraryId);
  if (creator == FourCC("LTVW")) return lt::app::IsApplicationRunning(kViewerId);
  return false;
}

std::string FindLTLibraryProgram() {
  if (const char* chosen = std::getenv("LT_LIBRARY_PROGRAM"))
    return *chosen && IsExecutable(chosen) ? chosen : "";
  return lt::app::FindSuiteProgram(kLibraryProgram);
}

bool CMainframe::LaunchLTLibrary(PPx::CFString bookUrl, PPx::CFString subID,
                                 PPx::CFString libraryID, PPx::CFString userID,
                                 PPx::CFString status, PPx::CFString thumbnail) {
  std::string text =
      lt::launch::WriteViewerReport(subID.GetUtf8(), libraryID.GetUtf8(), userID.GetUtf8(),
                                    status.GetUtf8(), thumbnail.GetUtf8());
  std::string item = bookUrl.GetUtf8();
  if (item.empty()) return false;
  // A running library manager is told without being raised; one that does
  // not run is started hidden, and the viewer stays in front and goes on
  // while it starts.
  return lt::app::OpenInApplicationAsync(kLibraryId, FindLTLibraryProgram(), {item}, text);
}

void CMainframe::ReportOpenedBook(PPx::CFString bookUrl, PPx::CFString subID,
                                  PPx::CFString libraryID, PPx::CFString userID,
                                  PPx::CFString status, PPx::CFString thumbnail) {
  std::string text =
      lt::launch::WriteViewerReport(subID.GetUtf8(), libraryID.GetUtf8(), userID.GetUtf8(),
                                    status.GetUtf8(), thumbnail.GetUtf8());
  std::string item = bookUrl.GetUtf8();
  if (item.empty()) return;
  AfterStartupHold([item, text] {
    lt::app::OpenInApplicationAsync(kLibraryId, FindLTLibraryProgram(), {item}, text);
  });
}

void CMainframe::NotifyLTLibraryOfClosedBook(PPx::CFString bookUrl) {
  std::string item = bookUrl.GetUtf8();
  if (item.empty()) return;
  AfterStartupHold([item] {
    lt::app::SendOpenIfRunning(kLibraryId, {item},
                               lt::launch::WriteViewerReport("", "", "", "no", ""));
  });
}

void CMainframe::NotifyLTLibrabryAfterOpeningBook(PPx::CFString bookUrl, PPx::CFString subID,
                                                  PPx::CFString libraryID, PPx::CFString userID,
                                                  PPx::CFString status) {
  CBookCustomization* record = GetBookCustomization(bookUrl);
  if (!record || !record->HasPublisherCustomization()) return;
  ReportOpenedBook(bookUrl, subID, libraryID, userID, status, record->getThumbnailImage());
}
