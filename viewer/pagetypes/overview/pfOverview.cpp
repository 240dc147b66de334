/*
 * Hands a newly allocated CpfOverview to RegisterFactory and keeps no pointer itself.
 */
#include "viewer/pagetypes/overview/pfOverview.h"

void OverviewInitialization() { RegisterFactory(new CpfOverview); }
