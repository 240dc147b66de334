// The check every cover passes before the library keeps it: a picture (its
// header declares a size) within the cover limits of bytes and pixels.
// Touches no GTK object: any thread may call.
#pragma once
#include <cstddef>
#include <string_view>

namespace lt::library {

// A cover is drawn a few hundred pixels high: larger ones are refused.
inline constexpr std::size_t kMaxCoverBytes = std::size_t{4} << 20;
inline constexpr int kMaxCoverSide = 4096;

bool IsCoverPicture(std::string_view bytes);

}  // namespace lt::library
