/*
 * Builds, resets and frees the settings of one book. The constructor allocates every setting group
 * with its default values, and the destructor deletes them along with the audio range records.
 * Between books the same group objects are kept and ResetToDefaultBookAttributes writes defaults
 * back into some of them, so pointers to the groups stay valid while pointers to range records do
 * not. The two setBackground overloads switch a background between plain colour and texture.
 */
#include "viewer/package/BookAttributes.h"

#include "viewer/core/StringFunc.h"
#include "viewer/package/Autoflip.h"
#include "viewer/package/Background.h"
#include "viewer/package/BookBinder.h"
#include "viewer/package/BookInset.h"
#include "viewer/package/BookmarkItem.h"
#include "viewer/package/PageInset.h"
#include "viewer/package/Resize.h"

using namespace lt::settings;

namespace {

constexpr RGBColor kWhite{65535, 65535, 65535};

// An origin of -1, -1 with zero size stands for "no rectangle given".
CGRect NoRect() { return CGRectMake(-1, -1, 0, 0); }

struct DefaultImages {
  PPx::CFString book, leftPage, rightPage, centerfold;
};

// The paths are worked out from the bundle's resource folder on each call, by both the constructor
// and the reset.
DefaultImages GetDefaultImages() {
  PPx::CFString folder = StringFunc::GetCurrentBundleResourcePath();
  return DefaultImages{
      StringFunc::GetDefaultBookBg(folder), StringFunc::GetDefaultLeftPageBg(folder),
      StringFunc::GetDefaultRightPageBg(folder), StringFunc::GetDefaultCentrefoldBg(folder)};
}

// White is stored, but with the plain-colour flag off the image is what counts; the colour matters
// only once that flag is turned on.
void ResetBackground(CBackground* background, const PPx::CFString& image) {
  if (!background) return;
  background->setThisisColor(false);
  background->setTiled(0);
  background->setBg(kWhite);
  background->setUrl(image);
}

}  // namespace

CBookAttributes::CBookAttributes() : m_FileNameText(eNo), m_PageNumberText(eNo), m_AudioRanges(10) {
  DefaultImages images = GetDefaultImages();
  m_pBookInset = new CBookInset(eNo, kBookInsetTop, kBookInsetBottom, kBookInsetSide);
  m_pPageInset = new CPageInset(eNo, kPageInsetTop, kPageInsetBottom, kPageInsetInner,
                                kPageInsetOuter, kPageInsetCenterfold);
  // The last two arguments are tiled and plain-colour: all four backgrounds start as untiled
  // images. m_pPageBackground takes the left page's image, as the right page has its own member.
  m_pBookBackground = new CBackground(eNo, kWhite, images.book, false, false);
  m_pPageBackground = new CBackground(eNo, kWhite, images.leftPage, false, false);
  m_pRightPageBackground = new CBackground(eNo, kWhite, images.rightPage, false, false);
  m_pCenterfoldBackground = new CBackground(eNo, kWhite, images.centerfold, false, false);
  m_pBookBinder = new CBookBinder(eNo, -1, PPx::CFString());
  m_pBookmarkStyle = new CBookmarkItem(eNo);
  m_pAutoflip = new CAutoflip(eNo, false, PPx::CFString(kAutoflipDirection),
                              PPx::CFString(kAutoflipInterval), PPx::CFString(kAutoflipAtEnd));
  m_pResize = new CResize(eNo);
  m_FlippingSpeed = -1;
  m_WindowRect = NoRect();
  m_PageContentRect = NoRect();
  m_StandardDirection = true;
  m_OpenBook = true;
  m_Centerfold = false;
  m_FlippingSound = true;
  m_WindowFrame = true;
  m_BackgroundMusicOn = false;
}

CBookAttributes::~CBookAttributes() {
  delete m_pPageInset;
  delete m_pBookInset;
  delete m_pBookBackground;
  delete m_pPageBackground;
  delete m_pRightPageBackground;
  delete m_pCenterfoldBackground;
  delete m_pBookmarkStyle;
  delete m_pBookBinder;
  delete m_pAutoflip;
  delete m_pResize;
  // The range list holds bare pointers, so its records must be deleted here before the list itself
  // goes.
  DeleteAudioRanges();
}

void CBookAttributes::DeleteAudioRanges() {
  while (!m_AudioRanges.IsEmpty()) delete m_AudioRanges.RemoveHead();
}

// A partial reset. Bookmark style, binder, automatic flipping, resize, flipping speed, the two
// texts and the boolean flags, m_BackgroundMusicOn among them, keep the last book's values, so
// whoever reads the next book must set them where they matter.
void CBookAttributes::ResetToDefaultBookAttributes() {
  DefaultImages images = GetDefaultImages();
  m_BackgroundMusic.RemoveAll();
  ResetBackground(m_pBookBackground, images.book);
  if (m_pBookInset) {
    m_pBookInset->setTop(kBookInsetTop);
    m_pBookInset->setBot(kBookInsetBottom);
    m_pBookInset->setSide(kBookInsetSide);
  }
  if (m_pPageInset) {
    m_pPageInset->setTop(kPageInsetTop);
    m_pPageInset->setBot(kPageInsetBottom);
    m_pPageInset->setInner(kPageInsetInner);
    m_pPageInset->setOuter(kPageInsetOuter);
    m_pPageInset->setCenterfold(kPageInsetCenterfold);
  }
  ResetBackground(m_pPageBackground, images.leftPage);
  ResetBackground(m_pRightPageBackground, images.rightPage);
  ResetBackground(m_pCenterfoldBackground, images.centerfold);
  m_WindowRect = NoRect();
  m_PageContentRect = NoRect();
  m_AudioFile = PPx::CFString();
  // Frees the records, so no pointer to a range of the previous book may be used after this.
  DeleteAudioRanges();
  // The next book names its own statistics server, or none.
  m_Leafmeter = CFAString();
}

void CBookAttributes::setBackground(CBackground* background, RGBColor colour) {
  if (!background) return;
  // The path is emptied so that no old texture stays behind the colour.
  background->setUrl(PPx::CFString());
  background->setBg(colour);
  background->setThisisColor(true);
}

void CBookAttributes::setBackground(CBackground* background, PPx::CFString texture, bool tiled) {
  if (!background) return;
  background->setUrl(texture);
  // Without this a background that was a plain colour before would go on showing its colour
  // instead of the new texture.
  background->setThisisColor(false);
  background->setTiled(tiled ? 1 : 0);
}
