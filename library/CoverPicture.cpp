/*
 * Judges cover bytes by their length first, then by picture dimensions.
 */
#include "library/CoverPicture.h"

#include "platform/PictureDecode.h"

namespace lt::library {

bool IsCoverPicture(std::string_view bytes) {
  // An empty view's data may be null, so it stops here.
  if (bytes.empty() || bytes.size() > kMaxCoverBytes) return false;
  int width = 0, height = 0;
  if (!lt::gfx::PictureBytesSize(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                                 width, height))
    return false;
  // A side exactly at the limit passes.
  return width <= kMaxCoverSide && height <= kMaxCoverSide;
}

}  // namespace lt::library
