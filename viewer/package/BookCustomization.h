// The publisher's customisation that a book's package document may carry: its
// own floating toolbar (buttons, position, icon size, skin archive), the
// information and more-info buttons, splash, about box, thumbnail and click
// mode. One record per open book location, kept in a program-wide registry.
#pragma once
#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"

class CXML;
class CElement;

class CBookCustomization {
 public:
  CBookCustomization();

  // Restores the values after reset and reads the "publisher" and "customized"
  // elements of the package document at location (the OPF file's path or URL).
  void ParsePackage(CXML& package, PPx::CFString location);
  void ParsePublisherSession(CElement* publisher);
  void ParseCustomizeSession(CElement* customized);
  void ParseSomeToolBars(CElement* button);

  bool getHideEBook() const { return m_Customized; }
  // The last package read names its publisher or a customised section.
  bool HasPublisherCustomization() const { return m_HasCustomization; }
  PPx::CFString getThumbnailImage() const { return m_ThumbnailImage; }
  bool getMoreInfoBtnShow() const { return m_MoreInfoShown; }
  PPx::CFString getMoreInfoBtnImage() const { return m_MoreInfoImage; }
  bool getIButtonShow() const { return m_IButtonShown; }
  PPx::CFString getIButtonClick() const { return m_IButtonClick; }
  bool getShowBookMarkBtn() const { return m_BookmarkShown; }
  int getToolBarIcon() const { return m_IconSize; }
  int getToolBarPosition() const { return m_Position; }
  bool getToolBarFloating() const { return m_Floating; }
  bool getToolBarGraphics() const { return m_OwnGraphics; }
  PPx::CFString getToolBarSkin() const { return m_SkinArchive; }

  bool getShowZoomBtn() const { return m_ShowZoom; }
  bool getShowFlipBtn() const { return m_ShowFlip; }
  bool getShowModeBtn() const { return m_ShowMode; }
  bool getShowFlipToCoverBtn() const { return m_ShowFlipToCover; }
  bool getShowFlipReUnDoBtn() const { return m_ShowFlipUndo; }
  bool getShowPrintBtn() const { return m_ShowPrint; }
  bool getShowMusicBtn() const { return m_ShowMusic; }
  bool getShowFlipSndBtn() const { return m_ShowFlipSnd; }
  bool getShowRefreshBtn() const { return m_ShowRefresh; }
  bool getShowFindBtn() const { return m_ShowFind; }
  bool getShowMoveBtn() const { return m_ShowMove; }
  bool getShowMinimizeBtn() const { return m_ShowMinimize; }
  bool getShowWinFrameBtn() const { return m_ShowWinFrame; }

  // Read into the record; nothing in the viewer reads them further.
  PPx::CFString getPublisherName() const { return m_PublisherName; }
  PPx::CFString getPublisherUrl() const { return m_PublisherUrl; }
  PPx::CFString getPublisherTel() const { return m_PublisherTel; }
  PPx::CFString getPublisherFax() const { return m_PublisherFax; }
  PPx::CFString getPublisherEmail() const { return m_PublisherEmail; }
  PPx::CFString getPublisherAddress() const { return m_PublisherAddress; }
  bool getAboutBoxAllowed() const { return m_AboutAllowed; }
  PPx::CFString getAboutLogo() const { return m_AboutLogo; }
  PPx::CFString getAboutTitle() const { return m_AboutTitle; }
  PPx::CFString getAboutAuthor() const { return m_AboutAuthor; }
  PPx::CFString getSplashImage() const { return m_SplashImage; }
  PPx::CFString getMoreInfoBtnClick() const { return m_MoreInfoClick; }
  bool getAutoFlipShown() const { return m_AutoFlipShown; }
  bool getLibraryShown() const { return m_LibraryShown; }
  bool getSelectTextShown() const { return m_ShowSelectText; }
  bool getNoteShown() const { return m_ShowNote; }
  bool getHighlightShown() const { return m_ShowHighlight; }
  int getClickMode() const { return m_ClickMode; }
  PPx::CFString getPackageLocation() const { return m_PackageLocation; }

  // The folder of toolbar skin images, ending in "/": the program's own skins
  // (bundle, or a book without own graphics) or the book's unpacked skins in
  // the cache, in a folder named after the book's location.
  PPx::CFString GetSkinsDir(bool bundle);
  // Without customisation the splash is shown and its image forgotten.
  bool GetSplashShow();

  // The location under which the book is open (the registry's key).
  PPx::CFString getBookLocation() const { return m_BookLocation; }
  void setBookLocation(PPx::CFString location) { m_BookLocation = std::move(location); }

  // The position code stored for a "position" attribute value.
  static int PositionCode(int value);

 private:
  void Reset();
  bool* ButtonFlag(const PPx::CFString& element);

  PPx::CFString m_BookLocation;
  PPx::CFString m_PackageLocation;
  bool m_HasCustomization = false;
  bool m_Customized = false;
  PPx::CFString m_PublisherName, m_PublisherUrl, m_PublisherTel, m_PublisherFax, m_PublisherEmail,
      m_PublisherAddress;
  bool m_AboutAllowed = false;
  PPx::CFString m_AboutLogo, m_AboutTitle, m_AboutAuthor;
  bool m_SplashShown = false;
  PPx::CFString m_SplashImage;
  PPx::CFString m_ThumbnailImage;
  bool m_MoreInfoShown = false;
  PPx::CFString m_MoreInfoImage, m_MoreInfoClick;
  bool m_ShowZoom = false, m_ShowFlip = false, m_ShowMode = false, m_ShowFlipToCover = false,
       m_ShowFlipUndo = false, m_ShowPrint = false, m_ShowMusic = false, m_ShowFlipSnd = false,
       m_ShowRefresh = false, m_ShowFind = false, m_ShowMove = false, m_ShowMinimize = false,
       m_ShowWinFrame = false;
  bool m_ShowSelectText = false, m_ShowNote = false, m_ShowHighlight = false;
  bool m_IButtonShown = false;
  PPx::CFString m_IButtonClick;
  bool m_AutoFlipShown = false, m_LibraryShown = false;
  bool m_BookmarkShown = false;
  int m_IconSize = 0;
  int m_Position = 0;
  bool m_Floating = false;
  bool m_OwnGraphics = false;
  PPx::CFString m_SkinArchive;
  int m_ClickMode = 0;
};

// The record of a book location, made on first request; null for "".
CBookCustomization* GetBookCustomization(PPx::CFString location);
// The record of the book shown in a book window; null for a null window or
// a window without a book.
CBookCustomization* GetCurrentBookCustomization(WindowRef window);
// Deletes the record of a book location.
void RemoveBookCustomization(PPx::CFString location);
