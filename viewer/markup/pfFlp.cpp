/*
 * Registers the factory for markup pages and installs their renderer for drawing content into
 * images.
 */
#include "viewer/markup/pfFlp.h"

#include "viewer/core/StringFunc.h"
#include "viewer/markup/wFlp.h"

CPageWidget* CpfFlp::CreateWidget(CObject* page, int, int, int) { return new CpwFlp(page); }

void FlpInitialization() {
  RegisterFactory(new CpfFlp);
  StringFunc::SetFlpImageRenderer(&CpwFlp::getFlpImage);
}
