/*
 * Registers a heap-allocated factory that makes a new CwPDF per call.
 */
#include "viewer/pagetypes/pdf/pfPDF.h"

#include "viewer/pagetypes/pdf/wPDF.h"

CPageWidget* CpfPDF::CreateWidget(CObject* page, int, int, int) { return new CwPDF(page); }

void PDFInitialization() { RegisterFactory(new CpfPDF); }
