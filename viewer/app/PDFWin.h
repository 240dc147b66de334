// CPDFWin: a plain window whose content view draws page 12 of a PDF document
// four times at half its size, in a square of two by two from the view's
// bottom-left corner. The document is the preference "PDFWindowDocument"
// (a path) of the viewer's domain; without it, or without a page 12, the
// view stays blank. Closing only hides the window. One window serves the run.
#pragma once
#include <cairo.h>
#include <poppler.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/GraphicsTypes.h"
#include "platform/ui/Window.h"

class CPDFWin : public PPx::Window {
 public:
  static constexpr const char* kDomain = "com.quillmark.macleafturner";
  static constexpr const char* kDocumentKey = "PDFWindowDocument";
  // The page drawn, counted from 1.
  static constexpr int kPage = 12;

  ~CPDFWin() override;
  const char* ClassName() const override { return "CPDFWin"; }

  // The single window, made hidden from its description on first use.
  static CPDFWin* GetCPDFWin();
  static void ResetCPDFWin();
  static CPDFWin* PeekCPDFWin() { return mCPDFWin; }

  // Records the content view's frame and installs its draw handler.
  void InstallHandlers();
  // The document at a local path when it opens and has a page; null
  // otherwise (missing, damaged, encrypted, too large, or failing the check
  // of PDFCheck.h, which this waits for). The caller unrefs it.
  static PopplerDocument* GetPDFDocumentRef(const std::string& path);
  // Whether bytes hold the name /Encrypt as a whole token: the key of the
  // trailer that makes a document encrypted, which no other dictionary uses.
  static bool NamesEncryption(const char* bytes, std::size_t size);
  // The drawing into context of a view of frameHeight: page 12 of document
  // four times; nothing without a page 12.
  static void DrawPages(cairo_t* context, PopplerDocument* document, double frameHeight);
  // Hidden and its view erased; the object stays.
  void DoWindowClose() override;

  GtkWidget* GetContentView() const;
  CGRect GetFrame() const { return m_Frame; }

 private:
  OSStatus CPDFEventHandler(PPx::SysCarbonEvent& event);
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);

  // The document of the setting, opened once per version of its file: the
  // last one opened (or found unusable) is kept with the path, modification
  // time and size it was read at. Null when there is none to draw.
  PopplerDocument* CurrentDocument();
  void ForgetDocument();
  // Queues a draw of the window's view, when there is a window.
  static void RedrawView();

  static CPDFWin* mCPDFWin;
  CGRect m_Frame{};
  struct {
    std::string path;
    std::int64_t modifiedNs = 0;
    std::int64_t size = -1;
    PopplerDocument* document = nullptr;  // held; null when unusable
  } m_Cache;
};
