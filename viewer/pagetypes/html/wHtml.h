// The widget of an HTML page: a live web view from the book view's pool that
// loads the page and its resources on its own. While the page is shown the
// view sits in the book view; hidden, it goes on loading in an off-screen
// window, or rests in no window once loaded. The page image keeps the picture
// captured when the page was last hidden, for the page curl and previews.
#pragma once
#include <cairo.h>

#include <chrono>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/events/EventTarget.h"
#include "platform/events/Timer.h"
#include "viewer/core/BookScope.h"
#include "viewer/pages/LoadThread.h"
#include "viewer/pages/PluginPageWidget.h"
#include "viewer/pagetypes/html/WebDelegate.h"

class CCustomFlipview;
class CWebView;
class IContent;
class SimpleLoader;
class WebViewWindow;

class CwHtml : public CPluginPageWidget, public IWebEventTarget {
 public:
  static constexpr double LoadingCheckDelayTime = 0.4;
  static constexpr double ClickCheckDelayTime = 0.7;
  // How long DrawOnto waits for a fresh picture of the page.
  static constexpr double kSnapshotWait = 2.0;
  // How long the engine of a page just left may take to answer a question
  // before a script is taken to hold it, and it is ended.
  static constexpr double kEngineAnswerWait = 2.0;
  // How often, and how many times, a missing picture is asked for again.
  static constexpr double kRetakeDelay = 0.25;
  static constexpr int kRetakes = 120;
  // How long a page may take to load, from its first step, before it counts
  // as loaded with what it shows: the loader's own limit for a step that
  // never reports, so that a page that never finishes does not hold the
  // queue (and the read-ahead behind it) for ever.
  static constexpr double kLoadTimeLimit =
      double(CLoadThread::kAsyncWaitSliceMs * CLoadThread::kAsyncWaitSlices) / 1000.0;
  // Tests shorten the limit; a negative value restores kLoadTimeLimit.
  static void setLoadTimeLimit(double seconds);

  // Stage 0, no web view yet.
  explicit CwHtml(CObject* page);
  ~CwHtml() override;

  // Only records the frame: the view is made by InitUI.
  void Initialize(PPx::View* superView, const CGRect& frame, bool visible, bool enabled,
                  std::uint32_t features) override;
  void Update() override {}
  bool NeedRefresh() override { return false; }
  // Moves the web view between the book view and its off-screen homes.
  void SetVisible(bool visible) override;
  void SetFrame(const CGRect& frame) override;
  void GetFrame(CGRect& frame) const override;
  // The web view draws itself; the widget's own view draws nothing.
  void DrawSelf(CGContextRef, Rect&) override {}
  void DrawOnto(CCanvas* canvas, Point origin) override;
  void PrintOnto(CCanvas* canvas, Point origin, int width, int height) override;
  // Loads the page here and now (printing, a preview of a page not shown):
  // off screen when it is not shown, waited for with the main loop turning,
  // for at most the page's load time limit; ended early by a quit. Loaded
  // (as ThreadedLoad's loads end) or not loaded; on the main thread only.
  ELoadStatus FastLoad() override;
  // 0 not loaded (stopped), 1 loaded (stage 4), 3 still loading.
  ELoadStatus ThreadedLoad(ILoadThread* thread) override;
  void StopLoading() override;
  void LoadingInProgress() override;
  // Between its first step and its end a page loads by itself: its end,
  // or its time limit, reports to the loader.
  bool LoadsByItself() const override {
    return m_LoadingStage >= 1 && m_LoadingStage <= 3 && !m_Cancel;
  }
  bool HandleWebEvent(CWebEvent& event) override;

  // Takes a web view from the book view's pool and sets it up in the
  // off-screen window; main thread, once.
  void InitUI();
  void MainThreadedLoad(void*);
  // Main thread: ends a load that went past the time limit at stage 4.
  void MainEndOverdueLoad(void*);
  void LoadUrl();
  void SetLoadingStage(int stage);
  int GetLoadingStage() const { return m_LoadingStage; }
  void StartTimer(double delay, double interval);
  void StopTimer();
  void DoTimer();
  // The escaped URL of the page ("file://" for a local path); empty for an
  // empty page.
  PPx::CFString GetPageURL();
  // A fresh picture of the page (one reference, the caller's) taken by the
  // engine, waited for at most kSnapshotWait; null when none came;
  // provisional is set when it is what the view showed instead (at once,
  // without asking the engine, for a page that never finished loading or
  // whose engine left the last picture unanswered). Events
  // run meanwhile: the caller checks that the widget is still there.
  cairo_surface_t* DrawHtmlPage(bool* provisional = nullptr);
  void EnableDraw(bool on);
  // Copies what the web view shows now into the page image.
  void CopyScreenImageToPageImage();
  // A loaded page drawn with no picture of the engine's (none came in
  // time, or the view was drawn as it was, maybe before the engine painted
  // it) would keep a blank page image, also on a turning leaf: the engine's
  // picture is asked for again shortly, and the page image redrawn with it.
  void RetakePictureLater();
  void RetakePicture();
  // Selects the n-th occurrence (from 1) of text in the web view, counting
  // only the view's matches that read as text exactly (a no-break space as
  // a space), case and all: the view's own find also takes other quotes,
  // accents written apart and ignorable characters for the same text.
  // Nothing is selected for n < 1. matchCase is not used: the count is
  // exact.
  void HightLightText(const PPx::CFString& text, bool matchCase, int n);
  // Clears the web view's selection of found text.
  void UnHightAll();

  // One hit: its context, the page's text it matched, and which occurrence
  // of that exact text in the page it is (from 1), by which the web view
  // selects it.
  struct Hit {
    CFAString context;
    CFAString found;
    int occurrence = 0;
  };
  // Appends one record (CSearchHtmlItem) of this page's hits, also when
  // whole-word matching rejected every occurrence; nothing when the text
  // does not occur, the page has no text or the search was cancelled.
  bool SearchText(bool* cancel, CFAString text, bool matchCase, bool wholeWord,
                  CObList& results) override;
  // The page's hits; nothing when there are none or cancel became set. The
  // text is the live view's when the page is loaded, else the off-screen
  // loader's, kept from the first read that gave some.
  std::optional<std::vector<Hit>> FindText(bool* cancel, const PPx::CFString& text, bool matchCase,
                                           bool wholeWord);
  // A match in the page's text: units [start, end), and which occurrence of
  // those exact units it is (from 1, counted without overlaps; a no-break
  // space counts as a space, as the web view's find reads it).
  struct FoundText {
    int start = 0, end = 0, occurrence = 0;
    bool operator==(const FoundText&) const = default;
  };
  // The matches of find in text under the search's rule
  // (viewer/core/TextMatch.h).
  static std::vector<FoundText> FindInText(const std::u16string& text, const std::u16string& find,
                                           bool matchCase, bool wholeWord);
  // The context of a hit (start, length) in text: about 120 characters
  // around it, or the hit alone when longer, between "..." and "...".
  static CFAString FormatString(const std::u16string& text, int start, int length);
  // Loads the page off-screen and waits, pumping events, until its text is
  // read or *cancel is set.
  void LoadAnnotationOnly(bool* cancel) override;
  SimpleLoader* GetLoader() const { return m_Loader.get(); }

  // ---------------------------------------------------------- navigation
  // What the pointer was last over in the page, as the engine reported it.
  struct HitTest {
    std::string link, image;
    bool editable = false;
    // An input, text area or list of a form (from the page's own report).
    bool formControl = false;
    bool known = false;
  };
  const HitTest& GetHitTest() const { return m_Hit; }
  // Runs HandleControlEvent for kind from the main loop, after the engine's
  // callback has returned; dropped when the widget goes first.
  void PostControlEvent(int kind, IContent* content, const std::string& url);
  // The widget's own requests ('cntl' 26 flip to content, 27 delete the
  // new-window window, 28 show a link in the web page window, 30 open it
  // on the desktop), only while the page is shown.
  OSStatus HandleControlEvent(int kind, IContent* content, const std::string& url);
  // A press of the left button on the page (global point in 'mloc'): noErr
  // when the book took it alone, eventNotHandledErr when the page sees it.
  OSStatus onControlClick(PPx::SysCarbonEvent& event);
  // The global point lies in one of the book's four corner hold regions.
  bool IsInClickHoldRegion(CGPoint global) const;
  // A click at the point belongs to the book, not to a link or a form field.
  bool EventNeedHandle(CGPoint global) const;
  // Hands a click at a global point to the book view as a click on the page.
  void DoMouseClick(PPx::SysCarbonEvent& event, CGPoint global);
  // A motion with the button down: taken (true) while the page is shown.
  bool HandleMouseEvent(bool dragging);
  bool HandleWebPolicy(CWebEvent& event);
  // Turns the book to the content url names, or shows url in the web page
  // window, or on the desktop (target "_blank", mail).
  void FlipToPageForNavigationAction(const std::string& url, const std::string& target);
  // url resolved against the book's base, local paths as "file:" URLs.
  std::string FormatURL(const std::string& url);
  bool HandleWebUI(CWebEvent& event);
  bool HandleWebMenu(CWebEvent& event);
  // Asks where to save the picture at url and writes it there. A picture
  // the engine has not kept is downloaded while the main loop goes on; the
  // download ends with the widget. A second save runs beside the first,
  // unless it names the same file: then it takes the first one's place.
  void SaveImage(const std::string& url);
  bool IsClickPending() const { return m_ClickPending; }
  WebViewWindow* GetNewWindow() const { return m_NewWindow.get(); }
  // Where PrintOnto puts the page in a width x height target.
  static Rect PrintDestination(const CGRect& frame, int width, int height);

  CWebView* GetPoolRecord() const { return m_Record; }
  WebKitWebView* GetWebKitView() const;
  bool IsPageVisible() const { return m_Visible; }
  bool IsCancelPending() const { return m_Cancel; }
  int GetPendingCount() const { return m_PendingCount; }
  // The picture DrawOnto draws without a fresh one (borrowed; may be null).
  cairo_surface_t* GetPicture() const { return m_Picture; }
  // How many times a picture of the engine's was waited for (tests).
  int GetSnapshotWaits() const { return m_SnapshotWaits; }

 private:
  void HandleResourceLoad(CWebEvent& event);
  bool HandleLogin(CWebEvent& event);
  void ConnectInput(WebKitWebView* web);
  void SetClickPending(bool pending);
  bool ToBookView(CGPoint global, CGPoint& local) const;
  // Whether the widget is the book view's left one; side tells whether it is
  // either facing widget.
  bool IsLeftWidget(bool& side) const;
  void FillMenuState(CWebEvent& event);
  GtkWindow* LinkWindow() const;
  // The event target of the book's window; null without one.
  PPx::EventTarget* WindowTarget() const;
  bool RemovePending(const void* id);
  // Whether a document at url would take the page away from its book: an
  // address on another host than the book's and the page's own.
  bool LeavesBook(const std::string& url);
  void SetPicture(cairo_surface_t* picture);
  // Puts the web view under parent (a GtkFixed) at (x, y).
  void Reparent(GtkWidget* parent, int x, int y);
  GtkWidget* BookViewWidget() const;
  // The book view, null once it is gone (the widget may outlive it).
  CCustomFlipview* BookView() const { return m_BookViewRef ? m_BookView : nullptr; }
  void CancelIdles();
  // A page out of view whose picture the engine gave is hidden from its
  // engine, which then runs no animation frames, slows its timers and sends
  // no repaints; its picture is still taken on request. A page drawn as the
  // view shows it (overdue, or its engine silent) stays drawable:
  // WakeFromHiding undoes the hiding.
  void HideFromEngine();
  void WakeFromHiding();
  // The page did not end well in its engine: its load is under way or was
  // dropped, ran past its time limit, or the engine left a request
  // unanswered or stopped answering.
  bool EngineMayBeStuck() const;
  // Ends the web view's engine (a script of the page may hold it, and it
  // would spin on after its page went): each page's view has an engine of
  // its own, shared only with its new-window window. A later load starts a
  // new one.
  void EndEngine();
  // The page left keeps its picture but not its engine, which is ended; it
  // loads anew when it is shown again.
  void DropEngine();
  // Asks the engine of a page just left a question: a script may hold it
  // since the page loaded, and the engine then still seems to answer.
  // Unanswered within kEngineAnswerWait while the page stays hidden, the
  // engine is dropped.
  void AskEngine();
  // The question's time ran out: unless its answer came meanwhile, the
  // engine is dropped.
  void JudgeEngineWhenIdle();

  CGRect m_Frame{};
  CGRect m_CapturedRect{};
  bool m_Cancel = false;
  bool m_Visible = false;
  bool m_PrevVisible = false;
  bool m_Flash = false;
  bool m_DrawingEnabled = true;
  bool m_FilterPending = false;
  int m_LoadingStage = 0;
  // When the current load began (stage 1).
  std::chrono::steady_clock::time_point m_LoadStart;
  int m_PendingCount = 0;
  int m_PageNumber = 0;
  int m_TimerPurpose = 0;
  PPx::CFString m_PageURL;
  bool m_HavePageURL = false;
  std::vector<const void*> m_Pending;
  CWebView* m_Record = nullptr;
  CCustomFlipview* m_BookView = nullptr;
  PPx::TargetRef m_BookViewRef;
  GtkWidget* m_OffscreenWindow = nullptr;
  GtkWidget* m_OffscreenFixed = nullptr;
  std::unique_ptr<CWebDelegate> m_Delegate;
  PPx::FunctionTimer m_Timer;
  cairo_surface_t* m_Picture = nullptr;
  bool m_InCapture = false;
  // The load was ended by its time limit, not by the page.
  bool m_Overdue = false;
  // The engine gave no picture within kSnapshotWait; cleared by the next
  // picture it gives.
  bool m_EngineSilent = false;
  // The engine of the current load has been ended.
  bool m_EngineEnded = false;
  int m_SnapshotWaits = 0;
  bool m_InSnapshot = false;
  // Cancels the snapshot being waited for when the widget goes.
  GCancellable* m_SnapshotCancel = nullptr;
  guint m_DrawOnIdle = 0;
  guint m_RedrawIdle = 0;
  std::unique_ptr<SimpleLoader> m_Loader;
  CGPoint m_ClickPoint{-1, -1};
  std::uint32_t m_ClickModifiers = 0;
  bool m_ClickPending = false;
  // The last resource finished while a click was pending.
  bool m_HeldByClick = false;
  PPx::FunctionTimer m_ClickTimer;
  PPx::FunctionTimer m_RetakeTimer;
  // Ends a load that runs past its time limit.
  PPx::FunctionTimer m_OverdueTimer;
  // Runs out when the engine left the last question unanswered.
  PPx::FunctionTimer m_AnswerTimer;
  // The number of the last question, and of the last one answered.
  unsigned m_Question = 0;
  unsigned m_Answered = 0;
  int m_RetakesLeft = 0;
  bool m_Retaking = false;
  HitTest m_Hit;
  // A link or form followed without the reader was refused and logged.
  bool m_ScriptNavigationLogged = false;
  // The view's loads (CWebDelegate::LoadsStarted) of the page's own address
  // as the book asked for it and of the form the reader last sent: the
  // document they bring (wherever the server sends it) may leave the book.
  unsigned m_OwnLoad = 0, m_FormLoad = 0;
  std::unique_ptr<WebViewWindow> m_NewWindow;
  // Cleared when the widget goes, for callbacks that outlive it.
  std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
};
