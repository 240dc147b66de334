// The book's page-background manager; declared with the backgrounds it keeps.
#pragma once
#include "viewer/pages/PageBackground.h"
