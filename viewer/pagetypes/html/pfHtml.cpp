/*
 * Registers a factory that makes HTML page widgets.
 */
#include "viewer/pagetypes/html/pfHtml.h"

#include "viewer/pagetypes/html/wHtml.h"

// The size is ignored; Initialize or SetFrame sets it.
CPageWidget* CpfHtml::CreateWidget(CObject* page, int, int, int) { return new CwHtml(page); }

void HtmlInitialization() { RegisterFactory(new CpfHtml); }
