// Translates a web view's signals into plain events with reply fields, sent
// synchronously to one target that keeps every decision; the delegate reads
// the replies back and gives the web engine its answer (a menu, a policy
// decision, a stopped load, a login). It decides nothing itself, except that
// it refuses every navigation its book's scope does not allow: a local file
// outside the book's folder, a host on the reader's machine or network.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/GraphicsTypes.h"
#include "viewer/core/BookScope.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitWebResource WebKitWebResource;
typedef struct _WebKitScriptDialog WebKitScriptDialog;

constexpr std::uint32_t kEventClassWebUI = FourCC("WBUI");
constexpr std::uint32_t kEventClassWebResource = FourCC("WBRL");
constexpr std::uint32_t kEventClassWebPolicy = FourCC("WBPL");
constexpr std::uint32_t kEventClassWebFrameLoad = FourCC("WBFL");
constexpr std::uint32_t kEventClassWebMenu = FourCC("WBMN");

// One event. Facts are set by the delegate; replies by the handler.
struct CWebEvent {
  std::uint32_t eventClass = 0;
  // For 'WBPL': 0 a new window, 1 a link clicked, 2 another navigation, 3 a
  // form sent, 4 the page's own document about to be replaced by the one at
  // url (its answer has come; handledItself keeps the page).
  std::uint32_t kind = 0;
  // 'PID ': the resource the event is about, compared by identity; null
  // when there is none.
  const void* id = nullptr;
  // The last path component of the resource's URL ("" without one).
  std::string identifier;
  std::string url;       // 'PURP'
  std::string target;    // 'PTGT': the target frame name, "" for the same frame
  std::string pageUrl;   // 'PURL': an image's URL, or the page being logged into
  bool isProxy = false;  // 'ISPX'
  // A new window or navigation the reader asked for (a click, a key), not a
  // script on its own.
  bool userGesture = false;
  // For 'WBPL' 4: which of the view's own loads (LoadsStarted) brings the
  // document.
  unsigned load = 0;
  // The server (or proxy) that asks for a login: its host, port, realm and
  // scheme ("basic", "digest", ...), from the challenge itself.
  std::string authHost, authRealm, authScheme;
  int authPort = 0;
  // Replies.
  bool stop = false;                 // 'PSTP'
  bool handledItself = false;        // 'PHAT'
  std::int32_t menuState = 0;        // 'PMNS'
  std::int32_t bookmarkState = 0;    // 'PBST'
  std::int32_t flipToState = 0;      // 'PCST'
  WebKitWebView* newView = nullptr;  // 'PWVW'
  std::string user, password;        // 'USID', 'USPW'
  // A script's dialog ('WBUI' 3): its title, the book's or the page's name
  // ("" leaves the page's name), and the window it belongs to; stop set
  // when the page is not shown, and the dialog is answered as cancelled.
  std::string dialogTitle;
  GtkWindow* dialogParent = nullptr;
};

class IWebEventTarget {
 public:
  virtual ~IWebEventTarget() = default;
  // True when the event was taken (noErr); false leaves the default answer.
  virtual bool HandleWebEvent(CWebEvent& event) = 0;
};

// The target menu items send to. The engine keeps a menu's items as long as
// it likes, so they hold the target through this slot, which its owner
// clears when the target goes.
using WebTargetSlot = std::shared_ptr<IWebEventTarget*>;

class CWebDelegate {
 public:
  // Connects to the view's signals; events go to target (not owned).
  CWebDelegate(WebKitWebView* view, IWebEventTarget* target);
  // Disconnects everything; no event is sent afterwards.
  ~CWebDelegate();
  CWebDelegate(const CWebDelegate&) = delete;
  CWebDelegate& operator=(const CWebDelegate&) = delete;

  // Navigations go only where the book's pages may load (an empty scope
  // refuses every local file); none is made before it is set.
  void SetScope(const lt::BookScope& scope) { m_Scope = scope; }
  // Whether a navigation to url may go ahead under the book's scope.
  static bool MayNavigate(const std::string& url, const lt::BookScope& scope) {
    return scope.MayLoad(url);
  }

  // Fills menu from the program's tables for the replies of a 'WBUI' 1
  // event; copyLink tells whether the engine offered its copy-link item,
  // imageUrl is the image under the pointer ("" for none). Items send
  // 'WBMN' events with their tags to the slot's target while it is set.
  static void BuildMenu(WebKitContextMenu* menu, const CWebEvent& replies, bool copyLink,
                        const std::string& imageUrl, const WebTargetSlot& target);
  // The last path component of a URL ("" for none).
  static std::string LastPathComponent(const char* url);
  // A resource of the shown page that finished loading, by its URI; null
  // when none (only the last kKeptResources are kept).
  WebKitWebResource* FindFinishedResource(const std::string& uri) const;
  // A script dialog of the page is up: its engine waits for the answer.
  bool DialogUp() const { return !m_Dialogs.empty(); }
  // The loads of the view's own document (not a frame's) begun so far: the
  // engine tells where a script's load goes only once it is under way.
  unsigned LoadsStarted() const { return m_LoadsStarted; }
  static constexpr std::size_t kKeptResources = 256;

 private:
  static void OnReadyToShow(WebKitWebView*, gpointer self);
  static gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, gpointer hit,
                                gpointer self);
  static GtkWidget* OnCreate(WebKitWebView*, gpointer action, gpointer self);
  static gboolean OnDecidePolicy(WebKitWebView*, gpointer decision, int type, gpointer self);
  static void OnResourceStarted(WebKitWebView*, WebKitWebResource*, gpointer request,
                                gpointer self);
  static void OnResourceFailed(WebKitWebResource*, GError*, gpointer self);
  static void OnResourceFinished(WebKitWebResource*, gpointer self);
  static gboolean OnAuthenticate(WebKitWebView*, gpointer request, gpointer self);
  static void OnLoadChanged(WebKitWebView*, int event, gpointer self);
  static gboolean OnLoadFailed(WebKitWebView*, int, gchar*, GError*, gpointer self);
  // A script's alert, confirm or prompt as a dialog of the program's, titled
  // with what the target answers (never the page's local path) and
  // transient for the window it names. A page not shown asks nothing: its
  // dialog is answered at once as cancelled.
  static gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer self);
  // A page's print request (window.print()) is refused: no dialog comes up.
  static gboolean OnPrint(WebKitWebView*, gpointer operation, gpointer self);

  bool Send(CWebEvent& event) { return m_Target && m_Target->HandleWebEvent(event); }
  void ForgetResource(WebKitWebResource* resource);

  WebKitWebView* m_View;
  IWebEventTarget* m_Target;
  // Cleared with the delegate: menu items outliving it send nothing.
  WebTargetSlot m_MenuTarget;
  lt::BookScope m_Scope;
  unsigned m_LoadsStarted = 0;
  std::vector<gulong> m_Handlers;
  // Resources started and not yet finished, each with one reference held.
  std::set<WebKitWebResource*> m_Resources;
  std::set<WebKitWebResource*> m_Failed;
  // Finished resources, oldest first, each with one reference held.
  std::deque<WebKitWebResource*> m_Finished;
  // Script dialogs up; destroyed (and answered as cancelled) with the
  // delegate.
  std::set<GtkWidget*> m_Dialogs;
};
