/*
 * Registers the index page type; the new factory is not deleted here.
 */
#include "viewer/pagetypes/idx/pfIndex.h"

void IndexInitialization() { RegisterFactory(new CpfIndex); }
