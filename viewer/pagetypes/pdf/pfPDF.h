// The PDF page type: shows the first page of a PDF file as one book page.
// CpfPDF is its factory, chosen by the registry for ".pdf" and
// "application/pdf"; PDFInitialization registers it last at program start.
#pragma once
#include "viewer/pages/PluginPageFactory.h"

class CpfPDF : public CPluginPageFactory {
 public:
  CpfPDF() = default;
  ~CpfPDF() override = default;

  PPx::CFString GetSupportedMime() override { return PPx::CFString("application/pdf"); }
  PPx::CFString GetSupportedExtensions() override { return PPx::CFString(".pdf"); }
  // A new CwPDF for the page; the page number and size are not needed.
  CPageWidget* CreateWidget(CObject* page, int relPage, int width, int height) override;
};

// Creates the PDF page type and registers it; called once at program start,
// after the other page types.
void PDFInitialization();
