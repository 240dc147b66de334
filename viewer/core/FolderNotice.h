// How the viewer tells the reader that one of its own folders cannot be
// made or used (platform paths below the program know no windows): the
// program installs a teller while it runs; without one, only the log hears.
#pragma once
#include <functional>

#include "platform/CFString.h"

namespace lt::core {

// Called on the main thread, at most once per folder and run, with the
// alert's message and detail.
using FolderNotice = std::function<void(const PPx::CFString& message, const PPx::CFString& detail)>;
void SetFolderNotice(FolderNotice notice);

}  // namespace lt::core
