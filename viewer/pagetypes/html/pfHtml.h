// The HTML page type: shows one HTML file of a book as a live page.
// CpfHtml is its factory; HtmlInitialization registers it at program start,
// second, after the image page type.
#pragma once
#include "viewer/pages/PluginPageFactory.h"

class CpfHtml : public CPluginPageFactory {
 public:
  CpfHtml() = default;
  ~CpfHtml() override = default;

  // The lists stand exactly as the page type has always published them.
  static constexpr const char* kMime = "text/html;HTML/html; HTML/HTML;HTML/htm;HTML/HTM";
  static constexpr const char* kExtensions = ".html,.HTML,.htm,.HTML";

  PPx::CFString GetSupportedMime() override { return PPx::CFString(kMime); }
  PPx::CFString GetSupportedExtensions() override { return PPx::CFString(kExtensions); }
  // A new CwHtml for the page.
  CPageWidget* CreateWidget(CObject* page, int relPage, int width, int height) override;
};

void HtmlInitialization();
