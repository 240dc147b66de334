/*
 * Lets the user pick a destination for a page picture and writes the picture there. The two steps
 * are separate: DoOpenSaveDialog only builds a path from the chooser's folder and name, and
 * DoSaveImage takes a path and does the writing. DoSaveImage reads the source file itself when it
 * gets no image, and SaveFileTypeFor derives the format from the two file names.
 */
#include "viewer/core/SaveDialog.h"

#include <memory>

#include "platform/FileChooser.h"
#include "viewer/core/Application.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"

namespace {

bool SameAsciiNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
    if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    if (x != y) return false;
  }
  return true;
}

// 0 when the extension names no format we write.
OSType WrittenTypeFor(const PPx::CFString& path) {
  PPx::CFString ext = GetExtension(path);
  std::u16string_view e = ext.View();
  if (SameAsciiNoCase(e, u".jpg") || SameAsciiNoCase(e, u".jpeg")) return FourCC("JPEG");
  if (SameAsciiNoCase(e, u".bmp")) return FourCC("BMPf");
  if (SameAsciiNoCase(e, u".png")) return FourCC("PNGf");
  return 0;
}

// Ties the application's skip flag to a scope, so it is cleared on each way out. The destructor
// sets false rather than the earlier value, so one of these must not be opened inside another.
class SkipIdleWhileModal {
 public:
  SkipIdleWhileModal() : m_app(CApplication::getApp()) {
    if (m_app) m_app->SetSkipOnIdle(true);
  }
  ~SkipIdleWhileModal() {
    if (m_app) m_app->SetSkipOnIdle(false);
  }
  SkipIdleWhileModal(const SkipIdleWhileModal&) = delete;
  SkipIdleWhileModal& operator=(const SkipIdleWhileModal&) = delete;

 private:
  CApplication* m_app;
};

}  // namespace

// The destination wins: "page.gif" saved as "copy.png" gives PNGf. Saved as "copy" it gives GIFf,
// and "page.tif" saved as "copy" falls through to PICS.
OSType SaveFileTypeFor(const PPx::CFString& source, const PPx::CFString& destination) {
  if (OSType t = WrittenTypeFor(destination)) return t;
  if (OSType t = WrittenTypeFor(source)) return t;
  if (SameAsciiNoCase(GetExtension(source).View(), u".gif")) return FourCC("GIFf");
  return FourCC("PICS");
}

OSStatus DoOpenSaveDialog(CFStringRef suggestedName, WindowRef parent, CFMutableStringRef result) {
  if (!result) return paramErr;
  lt::gfx::SaveChoice choice;
  OSStatus status;
  {
    // No idle handler may act on the window behind the dialog.
    SkipIdleWhileModal skip;
    status = lt::gfx::RunSaveChooser(suggestedName ? suggestedName->GetUtf8() : std::string(),
                                     parent, &choice);
  }
  if (status != noErr) return status;
  if (choice.folder.empty() && choice.name.empty()) return noErr;  // no valid reply
  result->AppendString(PPx::CFString::FromUtf8(choice.folder + "/"));
  if (choice.name.empty()) return paramErr;
  result->AppendString(PPx::CFString::FromUtf8(choice.name));
  return noErr;
}

// The path collects in a local string first, so the partial folder path of a -50 reply does not
// reach result.
OSStatus DoOpenSaveDialog(PPx::CFString suggestedName, WindowRef parent, PPx::CFString* result) {
  PPx::CFString chosen;
  const OSStatus status = DoOpenSaveDialog(&suggestedName, parent, &chosen);
  if (status == noErr && result) result->AppendString(chosen);
  return status;
}

OSStatus DoSaveImage(CImage* image, PPx::CFString source, PPx::CFString destination,
                     WindowRef window) {
  std::unique_ptr<CImage> loaded;
  if (!image) {
    // An image loaded here is owned by loaded and lives until Save has returned; an image passed
    // in is only borrowed.
    loaded = std::make_unique<CImage>(1, 1, 0);
    loaded->SetWindowRef(window);
    if (!loaded->Load(source, nullptr, lt::gfx::PictureFit{0, 0, lt::gfx::kMaxPicturePixels}))
      return readErr;
    image = loaded.get();
  }
  return image->Save(destination, true, SaveFileTypeFor(source, destination), 512);
}
