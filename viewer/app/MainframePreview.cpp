// CMainframe: the page preview over the whole screen.
#include <glib.h>

#include <memory>
#include <string>

#include "viewer/app/FullScreen.h"
#include "viewer/app/Mainframe.h"
#include "viewer/core/Image.h"
#include "viewer/core/Paths.h"
#include "viewer/core/StringFunc.h"
#include "viewer/package/CustomOpf.h"
#include "viewer/package/Flipdoc.h"
#include "viewer/pages/Content.h"
#include "viewer/pages/ContentUrl.h"
#include "viewer/pages/Page.h"

// Resolves the content's location to a full path and puts it on the full-screen window by one of
// two routes: a .flp page is rendered into a screen-sized image, any other file is loaded as a
// picture with a page background drawn separately. Null content, or content without a URL, returns
// before the screen is touched.
void CMainframe::PreviewPageContent(IContent* content) {
  auto* plain = dynamic_cast<CContent*>(content);
  CContentUrl* url = plain ? plain->GetContentUrl() : nullptr;
  if (!url) return;
  PPx::CFString location = FormFullPath(url->getDocBase(), url->GetUrl());
  // Lowercased first, so ".FLP" takes the markup route too.
  gchar* lower = g_ascii_strdown(GetExtension(GetFileName(location, true)).GetUtf8().c_str(), -1);
  const bool markup = std::string(lower) == ".flp";
  g_free(lower);

  CFullScreen* screen = CFullScreen::getFullScreenW();
  // Moved before its bounds are read, since both routes size their images from them.
  screen->PlaceOnMonitorOf(GetSysWindow());
  const Rect bounds = screen->GetPortBounds();
  const short width = bounds.right, height = bounds.bottom;
  CObject* flipdoc = m_Opf ? m_Opf->getFlipdoc() : nullptr;
  // For markup, background stays null and setContent receives a null pointer.
  std::unique_ptr<CImage> picture, background;
  if (markup) {
    picture = std::make_unique<CImage>(width, height, 32);
    StringFunc::getFlpImage(content, flipdoc, -1, picture.get());
  } else {
    picture = std::make_unique<CImage>();
    // Never shown larger than the screen.
    if (!picture->Load(location, nullptr, lt::gfx::PictureFit{width, height})) {
      g_debug("no picture for the preview of %s", location.GetUtf8().c_str());
      return;
    }
    background = std::make_unique<CImage>(width, height, 32);
    CPage::GetPageBackgroundImage(content, flipdoc, background.get());
  }
  screen->setContent(picture.get(), background.get());
  screen->Show();
  screen->Select();
}
