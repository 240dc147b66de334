/*
 * Hands the registry a heap-allocated factory that builds one widget per call.
 */
#include "viewer/pagetypes/image/pfImage.h"

#include "viewer/pagetypes/image/wImage.h"

CPageWidget* CpfImage::CreateWidget(CObject* page, int, int, int) { return new CwImage(page); }

void ImageInitialization() { RegisterFactory(new CpfImage); }
