// Plain geometry and colour records (Rect, Point, CGRect, RGBColor). They are
// defined once, in platform/GraphicsTypes.h; this header only forwards to it.
#pragma once
#include "platform/GraphicsTypes.h"
