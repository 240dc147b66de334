// Translates a web view's signals into plain events with reply fields, sent
// synchronously to one target that keeps every decision; the delegate reads
// the replies back and gives the web engine its answer (a menu, a policy
// decision, a stopped load, a login). It decides nothing itself, except that
// it refuses every navigation to a local file outside the allowed folder.
#pragma once
#include <gtk/gtk.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/GraphicsTypes.h"

typedef struct _WebKitWebView WebKitWebView;
typedef struct _WebKitContextMenu WebKitContextMenu;
typedef struct _WebKitWebResource WebKitWebResource;

constexpr std::uint32_t kEventClassWebUI = FourCC("WBUI");
constexpr std::uint32_t kEventClassWebResource = FourCC("WBRL");
constexpr std::uint32_t kEventClassWebPolicy = FourCC("WBPL");
constexpr std::uint32_t kEventClassWebFrameLoad = FourCC("WBFL");
constexpr std::uint32_t kEventClassWebMenu = FourCC("WBMN");

// One event. Facts are set by the delegate; replies by the handler.
struct CWebEvent {
  std::uint32_t eventClass = 0;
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

  // Local files may be navigated to only under this folder (a plain path
  // ending in "/"); empty refuses every local navigation but none is made
  // before it is set.
  void SetAllowedFolder(const std::string& folder) { m_AllowedFolder = folder; }
  // Whether a navigation to url may go ahead under the folder rule.
  static bool MayNavigate(const std::string& url, const std::string& folder);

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

  bool Send(CWebEvent& event) { return m_Target && m_Target->HandleWebEvent(event); }
  void ForgetResource(WebKitWebResource* resource);

  WebKitWebView* m_View;
  IWebEventTarget* m_Target;
  // Cleared with the delegate: menu items outliving it send nothing.
  WebTargetSlot m_MenuTarget;
  std::string m_AllowedFolder;
  std::vector<gulong> m_Handlers;
  // Resources started and not yet finished, each with one reference held.
  std::set<WebKitWebResource*> m_Resources;
  std::set<WebKitWebResource*> m_Failed;
  // Finished resources, oldest first, each with one reference held.
  std::deque<WebKitWebResource*> m_Finished;
};
