// What the find dialog (CFindDialog) and the find-result dialog
// (FindResultDialog) share: the search run and its hits, the live result
// list filled by a timer, going to a hit (the book turns, the companion
// window comes up once the hit's pages are loaded and the hit is marked),
// Previous and Next, Stop and Cancel, and the 'QLFD' events. The companion
// windows share CFindSubDialogBase.
#pragma once
#include <memory>

#include "platform/events/EventTarget.h"
#include "platform/events/Timer.h"
#include "viewer/core/ParentWindow.h"
#include "viewer/core/events/FindDialogEvents.h"
#include "viewer/tools/ScrollList.h"

class CCustomFlipview;
class CFindSubDialogBase;
class CPage;
class CSearchText;
class CSearchTextResult;

class CFindDialogBase : public CParentWindow, public CScrollListListener {
 public:
  // The timer's first delay and interval, and the wait between two checks
  // of a hit's pages or of a turn's end.
  static constexpr double kTimerDelay = 0.1;
  static constexpr double kTimerInterval = 0.2;
  static constexpr int kRecheckMs = 50;

  CFindDialogBase();
  ~CFindDialogBase() override;

  // Shows the window; the find dialog also moves the keyboard into its
  // search field.
  virtual void Show() { CParentWindow::Show(); }

  // Marks or clears the current hit on its page.
  void Highlight();
  void Unhighlight();
  void DisplayCount(int n);
  // The message line; the empty text clears it.
  virtual void DisplayMessage(const PPx::CFString& text);
  void ClearMessage() { DisplayMessage(PPx::CFString()); }
  // The other page of page's spread: the page itself for a centerfold, else
  // the next page of an odd page and the previous one of an even page; null
  // when the book has none.
  static CPage* GetAnotherPageOnScreen(CPage* page);
  // Rows from 1, row k showing hit k - 1.
  void PopulateList(int first, int last);
  // Adds the rows of the hits not listed yet for at most kFillMs (each row
  // is measured to place its hit); the rest follow in idle time, so a
  // search that finds many hits at once never holds the window long.
  void FillList();
  static constexpr int kFillMs = 20;
  // Go to the selected row's hit; the neighbouring rows. FindPrev is false
  // once row 1 is reached, FindNext once the last row is.
  void GotoCallBack();
  bool FindPrev();
  bool FindNext();
  void CancelCallBack();
  void StopSearchingCallBack();
  // A double click on a row goes to its hit once the search has ended.
  void DoubleClick(unsigned long row) override;
  // Every 0.2 s: the controls, the hit count and the new rows; after Cancel,
  // once the run has ended, the dialog goes.
  void DoTimer();

  CScrollList* GetList() const { return m_List.get(); }
  CSearchTextResult* GetResult() const { return m_Result.get(); }
  CSearchText* GetSearch() const { return m_Search.get(); }
  bool IsCancelled() const { return m_Cancelled; }
  bool IsSearchCompleted() const;
  PPx::Control* GetMessageLine() const { return m_Message; }
  PPx::Control* GetCountText() const { return m_Count; }

 protected:
  // The singleton of dialog class T, made on first use from its window
  // description and centred; and its deletion, which unlocks the menus.
  template <class T>
  static T* MakeSingleton(T*& singleton, const char* description) {
    if (!singleton) {
      singleton = CreateFromDescription<T>(description);
      singleton->InstallAttachments();
      singleton->CenterOnScreen();
    }
    return singleton;
  }
  template <class T>
  static void DeleteSingleton(T*& singleton) {
    T* dialog = singleton;
    singleton = nullptr;
    delete dialog;
    UnlockMenus();
  }
  static void UnlockMenus();

  // Which dialog this is, for the book view's notice.
  virtual lt::find::Dialog Kind() const = 0;
  // The find-result dialog keeps the context's leading blanks and cuts
  // whenever the hit has a range.
  virtual bool KeepsLeadingBlanks() const = 0;
  // The companion window, made on demand; and whether one exists.
  virtual CFindSubDialogBase* Companion() = 0;
  virtual CFindSubDialogBase* PeekCompanion() const = 0;
  // Destroys this dialog (its singleton reset): the menus are unlocked.
  virtual void ResetSelf() = 0;
  // The controls for a run going on (running) or not; cancelled disables all.
  virtual void UpdateControls(bool running);

  // Reads the common controls, makes the search, the hit list, the timer,
  // the result list (in the content view at frame, with the columns' widths)
  // and installs the 'QLFD' handler.
  void SetUpCommon(CGRect listFrame, const int widths[3]);
  // Runs a search over from .. to on the front book view, which Go To and
  // the marks then act on, whichever book is in front by then.
  void RunSearch(const CFAString& text, bool matchCase, bool wholeWord, int from, int to);
  // The hits name pages of the searched book without holding them: once its
  // view has gone (its window closed) all hits and rows are dropped, and
  // once the book's contents were replaced or refreshed the hits whose page
  // went with them are, and the rows are listed anew. True when any went.
  bool DropStaleHits();
  // The book view of the last run; null before one or once it has gone.
  CCustomFlipview* SearchedView() const;

  PPx::Control* m_Goto = nullptr;
  PPx::Control* m_Cancel = nullptr;
  PPx::Control* m_Stop = nullptr;
  PPx::Control* m_Count = nullptr;
  PPx::Control* m_Message = nullptr;
  PPx::Control* m_Arrows = nullptr;
  bool m_Cancelled = false;
  bool m_MatchCase = false;
  bool m_WholeWord = false;

 private:
  OSStatus HandleFindEvent(PPx::SysCarbonEvent& event);
  // 'QLFD' kind 1: true when the hit was marked.
  bool PageShown();
  void PostGoto(int page);
  void Recheck();
  // Ends a go-to whose hit was dropped before it was shown: the book takes
  // clicks again and the dialog comes back.
  void AbandonGoto();

  std::unique_ptr<CScrollList> m_List;
  std::unique_ptr<CSearchText> m_Search;
  std::unique_ptr<CSearchTextResult> m_Result;
  // The book view of the last run, by its target: null once it is gone.
  PPx::TargetRef m_SearchedView;
  bool m_HasSearchedView = false;
  PPx::FunctionTimer m_Timer;
  guint m_RecheckSource = 0;
  guint m_FillSource = 0;  // idle source adding the rows left
  guint m_GotoSource = 0;
  int m_GotoPage = -1;
  // Hidden for a go-to whose hit is not shown yet.
  bool m_GoingTo = false;
  bool m_Destroying = false;
  bool m_Registered = false;
  lt::find::Dialog m_Kind = lt::find::Dialog::Find;
};

// The companion window of a find dialog while a hit is shown: Previous, Next
// and Return.
class CFindSubDialogBase : public CParentWindow {
 public:
  // Return, Previous and Next to their callbacks.
  void InstallAttachments();
  void SetReturnEnable(bool on);
  void SetPrevEnable(bool on);
  void SetNextEnable(bool on);
  bool IsReturnEnabled() const;
  bool IsPrevEnabled() const;
  bool IsNextEnabled() const;
  void FindPrevCallBack();
  void FindNextCallBack();
  // Closes the companion and brings its find dialog back; the companion is
  // deleted once the click that asked for it has ended.
  void ReturnCallBack();
  // 50 pixels from the screen's left and bottom edges.
  void PlaceOnScreen();

  PPx::Control* GetReturn() const { return m_Return; }
  PPx::Control* GetPrev() const { return m_Prev; }
  PPx::Control* GetNext() const { return m_Next; }

 protected:
  virtual CFindDialogBase* Owner() const = 0;
  // Deletes this companion through its class's singleton.
  virtual void ResetSelf() = 0;
  // The singleton of companion class T, made on first use from its window
  // description and placed; and its deletion.
  template <class T>
  static T* MakeSingleton(T*& singleton, const char* description) {
    if (!singleton) {
      singleton = CreateFromDescription<T>(description);
      singleton->InstallAttachments();
      singleton->PlaceOnScreen();
    }
    return singleton;
  }
  template <class T>
  static void DeleteSingleton(T*& singleton) {
    T* companion = singleton;
    singleton = nullptr;
    delete companion;
  }

  void InitState() override;
  // Previous off on row 1, Next off on the last row.
  void FinishInit() override;
  void DoWindowClose() override { ReturnCallBack(); }

  PPx::Control* m_Return = nullptr;
  PPx::Control* m_Prev = nullptr;
  PPx::Control* m_Next = nullptr;
};

// Binds a control's click to a member function of dialog (of class T).
template <class T>
void Bind(T* dialog, PPx::Control* control, void (T::*function)()) {
  if (!control) return;
  auto* attachment = new CBtnAttachment<T>;
  attachment->Initialize(dialog, control, function);
  control->AddAttachment(attachment);
}
