// The folder books are unpacked into, shared with the library manager.
#pragma once
#include "platform/CFString.h"

// "OPZ/" below the library manager's temporary-files folder when its setting
// "TempFilesPath" names an absolute folder that exists or can be made, else
// below the data folder (StringFunc::GetApplicationDataDir); created when
// missing, ending in "/". Raises PPx::OSError when neither can be made.
PPx::CFString GetOpzWorkDir();
