// CAboutWindow: the viewer's picture ("about.jpg" of the current language)
// stretched over the window, with the program's name and version drawn over
// it each time it is shown, and a Close button. It locks nothing: the menus
// stay as they are while it shows. A click in the picture, Close and Escape
// close it. One window serves the run.
#pragma once
#include <gtk/gtk.h>

#include <string>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/Port.h"
#include "platform/ui/Window.h"

class CAboutWindow : public PPx::Window {
 public:
  ~CAboutWindow() override;
  const char* ClassName() const override { return "CAboutWindow"; }

  // The single window, made hidden from its description on first use.
  static CAboutWindow* GetCAboutWindow();
  static void ResetCAboutWindow();
  static CAboutWindow* PeekCAboutWindow() { return mCAboutWindow; }

  void InstallHandlers();
  // The location of the front book; nothing drawn depends on it.
  void SetFileName(const PPx::CFString& location) { m_FileName = location; }
  PPx::CFString GetFileName() const { return m_FileName; }

  // Draws the picture and the texts.
  OSStatus DoWindowShown();
  // A click at point (screen coordinates) inside the picture hides the
  // window; any other is not handled.
  OSStatus DoMouseDown(const CGPoint& point);
  // Closed from its title bar, its button or Escape: hidden; the object stays.
  void DoWindowClose() override;
  bool IsDialog() const override { return true; }

  // The picture stretched over the whole window; a picture that cannot be
  // read leaves the window blank.
  void EmbedImage();
  // Item 21 of table 2344 and the version text, in the system font.
  void WriteText();

  // "short.build" from a property list: the short version, ".", the build
  // version, either empty when missing; "." for a missing or damaged file.
  static PPx::CFString ReadVersionText(const std::string& infoPlist);
  PPx::CFString GetVersionText() const { return m_VersionText; }
  // What the window shows, for the draw handler and for tests.
  GrafPtr GetPort() { return &m_Port; }

 protected:
  void FinishInit() override;

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean OnButtonPress(GtkWidget*, GdkEventButton* event, gpointer self);
  static void OnShow(GtkWidget*, gpointer self);
  // Makes the port the size of the window's content.
  void SizePort();

  static CAboutWindow* mCAboutWindow;

  PPx::CFString m_FileName;
  PPx::CFString m_VersionText;
  PPx::CFString m_PicturePath;
  GrafPort m_Port;
  GtkWidget* m_Area = nullptr;
  GtkWidget* m_Close = nullptr;
};
