// The find dialogs' event class 'QLFD': the book view tells them that the
// spread of a hit is on screen (kind 1); a search run passes a page
// searcher's nonzero answer (kind 2, the answer in 'EPDR'; bit 0: PDF text
// search is unavailable).
#pragma once
#include "platform/events/CarbonEvent.h"

constexpr OSType kEventClassFindDialog = FourCC("QLFD");
constexpr std::uint32_t kFindDialogPageShown = 1;
constexpr std::uint32_t kFindDialogSearchAnswer = 2;
constexpr OSType kEventParamSearchAnswer = FourCC("EPDR");
constexpr int kSearchAnswerNoPDFSearch = 1;
