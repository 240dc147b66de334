// The image page type: shows one BMP, JPEG or GIF file as a whole book page.
// CpfImage is its factory, chosen by the registry for the extensions and MIME
// types below; ImageInitialization registers it at program start.
#pragma once
#include "viewer/pages/PluginPageFactory.h"

class CpfImage : public CPluginPageFactory {
 public:
  CpfImage() = default;
  ~CpfImage() override = default;

  // The registry searches these lists by substring, lower-cased; they stand
  // exactly as the page type has always published them.
  static constexpr const char* kMime =
      "image/bmp; image/jpg;image/jpeg;image/gif;image/BMP;/image/JPG";
  static constexpr const char* kExtensions = ".bmp,.jpg,.jpeg,.gif,.BMP,.JPG";

  PPx::CFString GetSupportedMime() override { return PPx::CFString(kMime); }
  PPx::CFString GetSupportedExtensions() override { return PPx::CFString(kExtensions); }
  // A new CwImage for the page; the page number and size are not needed.
  CPageWidget* CreateWidget(CObject* page, int relPage, int width, int height) override;
};

// Creates the image page type and registers it; called once at program start,
// before the other page types.
void ImageInitialization();
