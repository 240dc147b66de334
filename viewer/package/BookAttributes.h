// The display settings of one open book: margins, backgrounds, bookmark-tab
// style, automatic flipping, page-number and file-name texts, audio, reading
// direction and a few flags. Members are public; the groups are owned here.
#pragma once

#include "viewer/package/SettingTypes.h"
#include "viewer/package/TextType.h"

class CBookInset;
class CPageInset;
class CBackground;
class CBookmarkItem;
class CResize;
class CBookBinder;
class CAutoflip;

class CBookAttributes {
 public:
  CBookAttributes();
  ~CBookAttributes();

  CBookAttributes(const CBookAttributes&) = delete;
  CBookAttributes& operator=(const CBookAttributes&) = delete;

  // Returns part of the settings to their defaults before the next book is
  // read: insets, backgrounds, rectangles, music list, audio description,
  // audio ranges (freed) and the statistics server address.
  void ResetToDefaultBookAttributes();

  // Makes the background a plain colour: empty texture path, colour set,
  // plain-colour flag on; the tiled flag stays.
  void setBackground(CBackground* background, RGBColor colour);
  // Makes the background a texture: path and tiled flag set, plain-colour
  // flag off; the colour stays.
  void setBackground(CBackground* background, PPx::CFString texture, bool tiled);

  // Deletes the audio range records and empties the range list.
  void DeleteAudioRanges();

  CBookInset* m_pBookInset;
  CPageInset* m_pPageInset;
  bool m_OpenBook;
  CGRect m_WindowRect;
  CGRect m_PageContentRect;
  bool m_Centerfold;
  CBackground* m_pBookBackground;
  CBackground* m_pPageBackground;
  CBackground* m_pRightPageBackground;
  CBackground* m_pCenterfoldBackground;
  CBookmarkItem* m_pBookmarkStyle;
  CResize* m_pResize;
  CBookBinder* m_pBookBinder;
  bool m_FlippingSound;
  bool m_WindowFrame;
  CTextType m_FileNameText;
  CTextType m_PageNumberText;
  CAutoflip* m_pAutoflip;
  int m_FlippingSpeed;
  bool m_StandardDirection;
  CStringList m_BackgroundMusic;
  PPx::CFString m_AudioFile;
  // Range records made by the audio controller; owned here since the
  // controller hands them over (freed by DeleteAudioRanges).
  CObList m_AudioRanges;
  bool m_BackgroundMusicOn;
  CFAString m_Leafmeter;
};

// The shared defaults of the settings vocabulary.
namespace lt::settings {
inline constexpr double kBookInsetTop = 0.025;
inline constexpr double kBookInsetBottom = 0.05;
inline constexpr double kBookInsetSide = 0.03;
inline constexpr double kPageInsetTop = 0.03;
inline constexpr double kPageInsetBottom = 0.15;
inline constexpr double kPageInsetInner = 0.04;
inline constexpr double kPageInsetOuter = 0.04;
inline constexpr bool kPageInsetCenterfold = false;
inline constexpr const char* kAutoflipDirection = "forward";
inline constexpr const char* kAutoflipInterval = "3000";
inline constexpr const char* kAutoflipAtEnd = "reverse";
inline constexpr int kFlippingSpeedMinimum = 20;
inline constexpr int kFlippingSpeedDefault = 50;
inline constexpr int kFlippingSpeedMaximum = 90;
}  // namespace lt::settings
