// CInfoDialog: the page information dialog. Shows where a page comes from
// (its full location, shortened in the middle with the whole text as a tool
// tip when it does not fit), its file name and, for a local file, its size
// and modification date. Markup, HTML and PDF pages get a layout 96 pixels
// shorter than pictures, which show four more rows. One dialog serves the
// run; it locks the menus while shown. A Return pressed in it (its default
// button), Escape and the close box close it; a key held down since before
// it showed (the Return that chose its menu item) does nothing in it.
#pragma once
#include <cstdint>
#include <set>

#include "platform/CFString.h"
#include "viewer/core/ParentWindow.h"

class IContent;

class CInfoDialog : public CParentWindow {
 public:
  ~CInfoDialog() override;
  const char* ClassName() const override { return "CInfoDialog"; }

  static CInfoDialog* GetCInfoDialog();
  static void ResetCInfoDialog();
  static CInfoDialog* PeekCInfoDialog() { return mCInfoDialog; }

  void InstallAttachments();
  // Fills the dialog for a URL content and locks the menus; other contents
  // are ignored.
  void SetContent(IContent* content);
  // Fills the dialog for a location (a path, a file URL or a web address).
  void SetLocation(const PPx::CFString& location);
  // dy < 0: the four further rows hide and the window shrinks by -dy; dy >= 0
  // the reverse.
  void ResizeDialog(int dy);
  bool IsSmallLayout() const { return m_Small; }

  void BtnOKClicked() override;
  void BtnCancelClicked() override {}
  // Closed from the title bar: the dialog goes and the menus are unlocked.
  void DoWindowClose() override;

  PPx::Control* GetText(int n) const { return n >= 1 && n <= 16 ? m_Texts[n - 1] : nullptr; }

 protected:
  void InitState() override;
  void FinishInit() override;

 private:
  static CInfoDialog* mCInfoDialog;
  static bool m_Small;

  PPx::Control* m_Texts[16] = {};
  PPx::Control* m_Lines[4] = {};
  PPx::Control* m_OK = nullptr;
  // Hardware codes of the keys that were down when it showed and have not
  // come up since.
  std::set<std::uint16_t> m_HeldKeys;
  unsigned m_KeyObserver = 0;
};

// text shortened around its middle ("…" where characters were taken out) to
// fit width pixels when laid out for widget; the text itself when it fits.
PPx::CFString TruncateMiddle(GtkWidget* widget, const PPx::CFString& text, int width);
