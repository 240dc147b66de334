// The icon the program's windows show: the program's pictures from the
// resources' icon theme folder (icons/hicolor/<size>/apps/<name>.png), the
// same pictures an installation puts into the desktop's icon theme.
#pragma once
#include <string>

namespace lt::app {

// The sizes of the program pictures, in pixels (square).
inline constexpr int kProgramIconSizes[] = {16, 24, 32, 48, 64, 128, 256};

// Makes the pictures of `name` the default icon of every window the program
// opens (and its name the icon's name in the theme). False when none of the
// pictures could be read.
bool UseProgramIcon(const std::string& name);

}  // namespace lt::app
