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

#include "platform/events/EventTarget.h"

namespace lt::find {

// The two find dialogs the book view tells of a shown page.
enum class Dialog { Find = 0, FindResult = 1 };

// The event target of the dialog's window, set by the dialog while it lives
// (an empty reference clears it).
void SetDialogTarget(Dialog dialog, PPx::TargetRef target);
PPx::TargetRef GetDialogTarget(Dialog dialog);
// Posts 'QLFD' kind 1 to the dialog's window at standard priority; nothing
// when the dialog does not live.
void PostPageShown(Dialog dialog);

}  // namespace lt::find
