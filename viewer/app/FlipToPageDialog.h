// CFlipToPageDialog: the go-to-page dialog. Built in code and sized to its
// texts in every language: a label with the book's page range, a field that takes digits
// only (typed or pasted), OK (also Return in the field) and Cancel. An
// accepted number goes to the book view as 'QLLT' 10 with 'PgNb'. Menus are
// locked while it is open; each request builds a fresh dialog.
#pragma once
#include <gtk/gtk.h>

#include "platform/GraphicsTypes.h"

class CFlipToPageDialog {
 public:
  // Replaces the current dialog by a new one for pages 0 to lastPage, not
  // yet shown. The book window it belongs to (may be null: the front one).
  static CFlipToPageDialog* GetFlipToPageDialog(int lastPage, GtkWindow* bookWindow = nullptr);
  static void ResetFlipToPageDialog();
  static CFlipToPageDialog* GetCurrent() { return m_FlipToPageDialog; }

  CFlipToPageDialog(int lastPage, GtkWindow* bookWindow);
  virtual ~CFlipToPageDialog();
  CFlipToPageDialog(const CFlipToPageDialog&) = delete;
  CFlipToPageDialog& operator=(const CFlipToPageDialog&) = delete;

  // The window's least content rectangle on a screen: 300 wide, centred, a
  // little below the middle; a dialog whose texts need more grows about it.
  static Rect ContentRect(const Rect& screen);
  static void RectOffSet(Rect& rect, int dh, int dv);

  void Show();
  void Select();
  // True until OK with a number or Cancel closed it.
  bool IsOpen() const { return m_Window != nullptr; }
  GtkWidget* GetWindow() const { return m_Window; }
  GtkWidget* GetField() const { return m_Field; }
  GtkWidget* GetRangeLabel() const { return m_Range; }

  // OK: a number in the field closes the dialog and turns the book to that
  // page; an empty field or one too large for 32 bits keeps it open.
  void OnOK();
  void OnCancel();

 private:
  void CreateControls(int lastPage);
  void Dispose();
  void SendGoToPage(int page);
  static void OnInsertText(GtkEditable*, const gchar* text, gint length, gint*, gpointer);

  static CFlipToPageDialog* m_FlipToPageDialog;

  GtkWidget* m_Window = nullptr;
  GtkWidget* m_Field = nullptr;
  GtkWidget* m_Range = nullptr;
  GtkWindow* m_BookWindow = nullptr;  // weak
};
