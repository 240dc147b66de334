// The value types the setting groups and settings models hold: strings,
// string lists, colours and float rectangles.
#pragma once

#include "platform/MacTypes.h"
#include "viewer/core/FAString.h"
#include "viewer/core/ObList.h"
