// The help tag: a small undecorated window with a line of text shown beside
// a hot rectangle on the screen, one at a time.
#pragma once
#include <string>

#include "platform/GraphicsTypes.h"

namespace lt::gfx {

// Where the tag stands against the hot rectangle.
enum HelpTagSide : short {
  kTagBelowLeftAligned = 9,      // under the rectangle, left edges aligned
  kTagBelowRightAligned = 10,    // under the rectangle, right edges aligned
  kTagInsideBottomCentred = 17,  // inside, at the bottom, centred
  kTagInsideTopCentred = 18,     // inside, at the top, centred
};

// Shows text for the hot rectangle (screen coordinates); replaces a tag
// already shown. Does nothing without a display.
void ShowHelpTag(const std::string& text, const Rect& hot, short side);
void HideHelpTag();
bool HelpTagVisible();
// Top-left corner of the visible tag on the screen.
bool HelpTagPosition(int* x, int* y);

}  // namespace lt::gfx
