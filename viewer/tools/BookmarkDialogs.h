// The two modeless bookmark dialogs, each with a live sample tab: the style
// dialog (shape, slope, gap, gradient and 3-D of the book's tabs) and the
// add-bookmark dialog (text and colour of one page's bookmark). OK changes
// the book's data in place and tells that book's view, which then keeps its
// bookmarks as changed and redraws its tabs; the application's menus are
// locked while a dialog is up.
#pragma once
#include <functional>

#include "platform/CFString.h"
#include "platform/GraphicsTypes.h"
#include "platform/ui/Attachment.h"
#include "viewer/core/ParentWindow.h"

class CBookmarkItem;
class CPage;
class CCustomFlipview;

class BookmarkStyleDialog : public CParentWindow {
 public:
  ~BookmarkStyleDialog() override;
  const char* ClassName() const override { return "BookmarkStyleDialog"; }

  // A fresh dialog from its description, replacing the one there was.
  static BookmarkStyleDialog* GetStyleDialog();
  static BookmarkStyleDialog* Current() { return m_StyleDialog; }

  // The record the controls show and OK writes; null is ignored.
  void setCurrentStyle(CBookmarkItem* style);
  // The book view whose book the record belongs to.
  void setView(CCustomFlipview* view) { m_View = view; }
  CCustomFlipview* getView() const { return m_View; }
  void showDialog();
  void hideDialog();

  void onOkButtonClicked();
  void onCancelButtonClicked() { hideDialog(); }
  void onRadioOrCheckboxChanged() { drawBookmarkSample(); }
  void onGapSliderbarChanged();
  void onSlopeSliderbarChanged();
  void BtnCancelClicked() override { onCancelButtonClicked(); }

  // The sample's slope: the slider's value times the tabs' thickness factor.
  int SampleSlope() const;
  bool SampleRound() const;
  // Redraws the sample.
  void drawBookmarkSample();
  // Times the sample was drawn (a redraw asked of the window counts).
  int SampleDraws() const { return m_SampleDraws; }

  PPx::Control* Control(const char* key) const { return FindControl(key); }

 protected:
  void InitState() override;
  void FinishInit() override {}

 private:
  void InstallAttachments();
  static gboolean OnDrawSample(GtkWidget* widget, cairo_t* cr, gpointer self);

  static inline BookmarkStyleDialog* m_StyleDialog = nullptr;
  PPx::Control *m_GapSlider = nullptr, *m_GapText = nullptr;
  PPx::Control *m_SlopeSlider = nullptr, *m_SlopeText = nullptr;
  PPx::Control *m_GradientBox = nullptr, *m_3DBox = nullptr;
  PPx::Control *m_Cancel = nullptr, *m_OK = nullptr;
  PPx::Control *m_Slanted = nullptr, *m_Round = nullptr;
  GtkWidget* m_Sample = nullptr;
  CBookmarkItem* m_Style = nullptr;
  CCustomFlipview* m_View = nullptr;
  int m_SampleDraws = 0;
};

class AddBookmarkDialog : public CParentWindow, public PPx::RawKeyDownDoer {
 public:
  ~AddBookmarkDialog() override;
  const char* ClassName() const override { return "AddBookmarkDialog"; }

  static AddBookmarkDialog* GetAddBookmarkDialog();
  static AddBookmarkDialog* Current() { return m_AddBookmarkDialog; }

  // The page whose bookmark is added or edited: its bookmark's text and
  // colour when it has one, else its file's name without extension.
  void setPage(CPage* page);
  void setStyle(CBookmarkItem* style) { m_Style = style; }
  // The book view whose book the page belongs to.
  void setView(CCustomFlipview* view) { m_View = view; }
  CCustomFlipview* getView() const { return m_View; }
  void showDialog();
  void hideDialog();

  void onOkButtonClicked();
  void onCancelButtonClicked() { hideDialog(); }
  void BtnCancelClicked() override { onCancelButtonClicked(); }
  // The colour chooser; a cancelled one leaves the colour.
  void onColorPicked();
  // Return in the text field commits like OK; other keys edit.
  OSStatus DoRawKeyDown(PPx::SysCarbonEvent& event, char character, unsigned long keyCode,
                        unsigned long modifiers, unsigned long keyboardType) override;

  const RGBColor& GetColour() const { return m_Colour; }
  const PPx::CFString& GetText() const { return m_Text; }
  PPx::Control* Control(const char* key) const { return FindControl(key); }
  void drawBookmarkSample();
  int SampleDraws() const { return m_SampleDraws; }

  // Asks the reader for a colour, starting from `colour`; false when the
  // reader cancels. Replaceable, so that tests answer for the reader.
  using ColourChooser = std::function<bool(GtkWindow* parent, RGBColor& colour)>;
  static void SetColourChooser(ColourChooser chooser) { s_Chooser = std::move(chooser); }

 protected:
  void InitState() override;
  void FinishInit() override {}

 private:
  void InstallAttachments();
  static gboolean OnDrawSample(GtkWidget* widget, cairo_t* cr, gpointer self);
  static gboolean OnDrawSwatch(GtkWidget* widget, cairo_t* cr, gpointer self);

  static inline AddBookmarkDialog* m_AddBookmarkDialog = nullptr;
  static inline ColourChooser s_Chooser;
  PPx::Control *m_ColourButton = nullptr, *m_Cancel = nullptr, *m_OK = nullptr,
               *m_TextField = nullptr;
  GtkWidget* m_Sample = nullptr;
  RGBColor m_Colour{0, 0, 0xFF00};
  CPage* m_Page = nullptr;
  CCustomFlipview* m_View = nullptr;
  CBookmarkItem* m_Style = nullptr;
  PPx::CFString m_Text{"Text"};
  int m_SampleDraws = 0;
};

// Registers the dialogs with the book view.
void BookmarkDialogsInitialization();
