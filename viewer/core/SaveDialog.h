// The save-file dialog that asks where to save a page image, and the saving of
// a page image (or of the picture file a page shows) to the chosen file.
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"

class CImage;

// Runs the modal save dialog (idle work is skipped meanwhile). 0 with the
// chosen file's full path appended to result; -128 when the user cancelled;
// 0 with result unchanged when the dialog gave no valid reply; -50 when the
// reply names a folder but no file (the folder's path and "/" stay appended).
OSStatus DoOpenSaveDialog(CFStringRef suggestedName, WindowRef parent, CFMutableStringRef result);
// The same through a new string: *result changes only on 0.
OSStatus DoOpenSaveDialog(PPx::CFString suggestedName, WindowRef parent, PPx::CFString* result);

// Writes image, or the picture at source when image is null (-19 when that
// cannot be read), to destination. The format follows destination's
// extension when it is one we write (PNG, JPEG, BMP), else source's;
// a JPEG gets normal quality. Returns CImage::Save's status.
OSStatus DoSaveImage(CImage* image, PPx::CFString source, PPx::CFString destination,
                     WindowRef window);

// The file type DoSaveImage writes for these two names.
OSType SaveFileTypeFor(const PPx::CFString& source, const PPx::CFString& destination);
