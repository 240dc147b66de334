/*
 * Registers the contents page type; the new factory is not deleted here.
 */
#include "viewer/pagetypes/idx/pfToc.h"

void TocInitialization() { RegisterFactory(new CpfToc); }
