// The main window's event class 'QLMF': requests to a book window from the
// application, the book view, the views, toolbars and dialogs. The window
// (viewer/app) handles them; the senders live in every layer, so the kinds
// and parameters live here.
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kEventClassMainframe = FourCC("QLMF");

// Opens a book: the path or address in 'fpat', the launch parameters in
// 'SBID', 'GPID', 'UIID', 'DURL' and the page to open in 'PNID'.
constexpr std::uint32_t kMainframeOpenBook = 1;
// Opens the book in 'fpat' after the current one was closed.
constexpr std::uint32_t kMainframeOpenExisting = 2;
// Automatic flipping: start the timer of the running process (3), stop
// automatic flipping (4).
constexpr std::uint32_t kMainframeAutoFlipPlay = 3;
constexpr std::uint32_t kEventMainframeStopAutoFlip = 4;
// Prints the print page 'PgNb' (counted from 1: book page 'PgNb' - 1).
constexpr std::uint32_t kMainframePrintPage = 5;
// The pages shown changed: their content indexes in 'PLEF' and 'PRIT', the
// book they belong to in 'CTSN'.
constexpr std::uint32_t kMainframeContentIndex = 6;
// The floating toolbar's buttons (button n + 94 sends kind n): preview the
// left (7) or right (8) page, turn left (9) or right (10), to the front (13)
// or back (14) cover, back in the history (15), a bookmark on the left (17)
// or right (18) page. 12 and 16 are accepted and do nothing.
constexpr std::uint32_t kMainframePreviewLeft = 7;
constexpr std::uint32_t kMainframePreviewRight = 8;
constexpr std::uint32_t kMainframeTurnLeft = 9;
constexpr std::uint32_t kMainframeTurnRight = 10;
constexpr std::uint32_t kMainframeNothing12 = 12;
constexpr std::uint32_t kMainframeFrontCover = 13;
constexpr std::uint32_t kMainframeBackCover = 14;
constexpr std::uint32_t kMainframeBack = 15;
constexpr std::uint32_t kMainframeNothing16 = 16;
constexpr std::uint32_t kMainframeBookmarkLeft = 17;
constexpr std::uint32_t kMainframeBookmarkRight = 18;
// Flipping sound on or off (22), refresh the pages (23), the text search
// (24), the information button's address (31), minimise (33), close (35).
constexpr std::uint32_t kMainframeFlipSoundSwitch = 22;
constexpr std::uint32_t kMainframeRefresh = 23;
constexpr std::uint32_t kMainframeTextSearch = 24;
constexpr std::uint32_t kMainframeInformationButton = 31;
constexpr std::uint32_t kMainframeMinimize = 33;
constexpr std::uint32_t kMainframeClose = 35;
// Prints the left (19) or the right (20) page shown.
constexpr std::uint32_t kMainframePrintLeftPage = 19;
constexpr std::uint32_t kMainframePrintRightPage = 20;
// Switches the book's background music on or off.
constexpr std::uint32_t kMainframeMusicSwitch = 21;
// Resume (42) or pause (43) the book's audio, around a zoom window.
constexpr std::uint32_t kMainframeResumeAudio = 42;
constexpr std::uint32_t kMainframePauseAudio = 43;
// The audio settings dialog changed the flip sound or music switches.
constexpr std::uint32_t kMainframeAudioSettingsChanged = 44;
// A click beside the pages, at 'mloc'.
constexpr std::uint32_t kEventMainframeClickBesidePages = 40;
// A view's contextual-menu click, at 'mloc'.
constexpr std::uint32_t kEventMainframeContextualMenu = 41;
// The next automatic flip is due after 'AFIT' milliseconds.
constexpr std::uint32_t kMainframeAutoFlipPause = 45;
// The page audio has played to the end: the next automatic turn now.
constexpr std::uint32_t kMainframeAutoFlipTrigger = 46;

// Texts (typeCFStringRef).
constexpr OSType kEventParamFilePath = FourCC("fpat");
constexpr OSType kEventParamSubID = FourCC("SBID");
constexpr OSType kEventParamUserID = FourCC("UIID");
constexpr OSType kEventParamLibraryID = FourCC("GPID");
constexpr OSType kEventParamDisplayURL = FourCC("DURL");
// Numbers (typeSInt32).
constexpr OSType kEventParamOpenPage = FourCC("PNID");
constexpr OSType kEventParamLeftIndex = FourCC("PLEF");
constexpr OSType kEventParamRightIndex = FourCC("PRIT");
constexpr OSType kEventParamAutoFlipPause = FourCC("AFIT");
constexpr OSType kEventParamPrintPage = FourCC("PgNb");
// typeUInt32: the book view's contents serial when it posted kind 6.
constexpr OSType kEventParamContentsSerial = FourCC("CTSN");

// The toolbar's search field: search the book for 'FSKW' with the scope in
// 'FSPT' ("All" or "Current") and the options 'FSOO' ("MatchWhole") and
// 'FSOT' ("MatchCase"), all texts.
constexpr std::uint32_t kMainframeFind = 47;
constexpr OSType kEventParamFindKeyword = FourCC("FSKW");
constexpr OSType kEventParamFindScope = FourCC("FSPT");
constexpr OSType kEventParamFindWhole = FourCC("FSOO");
constexpr OSType kEventParamFindCase = FourCC("FSOT");
