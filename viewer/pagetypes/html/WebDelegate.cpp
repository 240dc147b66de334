/*
 * Static signal handlers get the delegate as their last argument, fill a CWebEvent on the stack,
 * pass it through Send and read the reply fields once it returns, so a target must reply before
 * returning. A resource is tracked from its start signal until it finishes, then a successful one
 * moves to a bounded list that FindFinishedResource searches. Menu items and script dialogs live
 * on after the handler that made them: items reach the target through a shared slot, and a dialog
 * holds up the page's script until its box is destroyed. The destructor silences the target first,
 * then takes down boxes, resources and signal handlers.
 */
#include "viewer/pagetypes/html/WebDelegate.h"

#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>

#include "viewer/core/SystemUtils.h"

namespace {

// The string resource that Title reads; the string column of the tables below holds indexes into
// it.
constexpr int kMenuStrings = 2345;

// One row of a menu table: where it goes, its title (0 = separator), its
// tag and, for a submenu, which table fills it.
struct MenuRow {
  // Used as the insert index. Rows run upwards from 0 without gaps, so each item lands at the end
  // of the menu built so far; keep that when adding a row.
  int position;
  int string;
  // Doubles as the kind of the 'WBMN' event. 0 marks the copy-link row, and -1 a row that sends
  // nothing.
  int tag;
  int submenu;  // 0 none, 6 bookmarks, 10 flip-to
};

// Row 8 has a title but tag -1, so ItemState falls to its default and the item is shown inactive.
// Submenu rows repeat their submenu number as their tag.
constexpr MenuRow kContextMenu[] = {
    {0, 1, 0, 0},   {1, 3, 3, 0},   {2, 0, -1, 0}, {3, 8, 6, 6},  {4, 0, -1, 0},
    {5, 4, 1, 0},   {6, 9, 10, 10}, {7, 0, -1, 0}, {8, 5, -1, 0}, {9, 6, 4, 0},
    {10, 0, -1, 0}, {11, 2, 2, 0},  {12, 7, 5, 0},
};
constexpr MenuRow kBookmarkMenu[] = {{0, 10, 7, 0}, {1, 11, 8, 0}, {2, 12, 9, 0}};
constexpr MenuRow kFlipToMenu[] = {{0, 13, 11, 0}, {1, 14, 12, 0}, {2, 0, -1, 0}, {3, 15, 13, 0},
                                   {4, 16, 14, 0}, {5, 17, 15, 0}, {6, 18, 16, 0}};

// Bit 0 is the lowest: for flags 6 (binary 110), bits 1 and 2 are set and bit 0 is not.
bool Bit(std::int32_t flags, int bit) { return (flags >> bit) & 1; }

// Whether the item of tag is active, and whether it is checked, for the
// replies of the context-menu event.
void ItemState(int tag, const CWebEvent& e, bool image, bool& active, bool& checked) {
  // Tags 1 to 5 read the first word, 7 to 9 the second, 11 to 16 the third. Some bits enable and
  // others disable, so three zero words still leave tags 2, 3, 5 and 11 to 16 active.
  const std::int32_t m = e.menuState, b = e.bookmarkState, c = e.flipToState;
  checked = false;
  switch (tag) {
    case 3:
      active = !Bit(m, 2);
      checked = Bit(m, 1);
      break;
    case 1:
      active = Bit(m, 4);
      break;
    case 4:
      // This command sends the image's URL, so it also needs an image under the pointer, whatever
      // the target replied.
      active = image && Bit(m, 5);
      break;
    case 2:
      active = !Bit(m, 2);
      break;
    case 5:
      active = true;
      checked = Bit(m, 0);
      break;
    case 7:
      // Bit 0 must be set for any of the three bookmark items, and bit 1 picks which: state 1
      // activates tag 7, state 3 activates tags 8 and 9, and states 0 and 2 activate none.
      active = Bit(b, 0) && !Bit(b, 1);
      break;
    case 8:
    case 9:
      active = Bit(b, 0) && Bit(b, 1);
      break;
    case 11:
      // These bits disable, and their order is not that of the tags: state 18 (bits 1 and 4) turns
      // off tags 14 and 11.
      active = !Bit(c, 4);
      break;
    case 12:
      active = !Bit(c, 5);
      break;
    case 13:
      active = !Bit(c, 2);
      break;
    case 14:
      active = !Bit(c, 1);
      break;
    case 15:
      active = !Bit(c, 0);
      break;
    case 16:
      active = !Bit(c, 3);
      break;
    default:
      active = false;
      break;
  }
}

// Returns a temporary string; callers pass its c_str() within the same expression, which keeps it
// alive for the call.
std::string Title(int index) { return GetStringFromResource(kMenuStrings, index, false).GetUtf8(); }

// What an item's action sends when chosen.
struct MenuCommand {
  // Weak, so an item left over in the engine does not keep the slot alive.
  std::weak_ptr<IWebEventTarget*> target;
  int tag;
  // A copy of its own, since the item may be chosen long after the menu signal has returned. Empty
  // except for tag 4.
  std::string imageUrl;
};

void OnMenuActivate(GSimpleAction*, GVariant*, gpointer data) {
  auto* command = static_cast<MenuCommand*>(data);
  // Two checks are needed: the lock fails once the slot itself is gone, and the pointer inside is
  // null once the delegate has cleared it while someone still holds the slot.
  const WebTargetSlot slot = command->target.lock();
  IWebEventTarget* target = slot ? *slot : nullptr;
  if (!target || command->tag == -1 || command->tag == 6 || command->tag == 10) return;
  CWebEvent e;
  e.eventClass = kEventClassWebMenu;
  e.kind = std::uint32_t(command->tag);
  if (command->tag == 4) e.pageUrl = command->imageUrl;
  target->HandleWebEvent(e);
}

WebKitContextMenuItem* CommandItem(int string, int tag, bool active, bool checked, bool checkable,
                                   const WebTargetSlot& target, const std::string& imageUrl) {
  // Rows with tag -1 take their name from the string index, so they do not share one: strings 1
  // and 5 give "lt-menu-101" and "lt-menu-105", while tag 3 gives "lt-menu-3".
  const std::string name = "lt-menu-" + std::to_string(tag < 0 ? 100 + string : tag);
  // A boolean state makes the item a check item; without a state it is a plain one.
  GSimpleAction* action = checkable ? g_simple_action_new_stateful(name.c_str(), nullptr,
                                                                   g_variant_new_boolean(checked))
                                    : g_simple_action_new(name.c_str(), nullptr);
  g_simple_action_set_enabled(action, active);
  // The connection owns the MenuCommand: its destroy notifier deletes it when the handler goes,
  // with the action at the latest.
  g_signal_connect_data(
      action, "activate", G_CALLBACK(OnMenuActivate), new MenuCommand{target, tag, imageUrl},
      [](gpointer data, GClosure*) { delete static_cast<MenuCommand*>(data); }, GConnectFlags(0));
  WebKitContextMenuItem* item =
      webkit_context_menu_item_new_from_gaction(G_ACTION(action), Title(string).c_str(), nullptr);
  // The item holds its own reference to the action, so the one from creation is dropped here.
  g_object_unref(action);
  return item;
}

template <std::size_t N>
void FillMenu(WebKitContextMenu* menu, const MenuRow (&rows)[N], std::size_t count,
              const CWebEvent& e, bool copyLink, const std::string& imageUrl,
              const WebTargetSlot& target) {
  // N comes from the array itself and bounds the loop even if count is too large.
  for (std::size_t i = 0; i < count && i < N; ++i) {
    const MenuRow& row = rows[i];
    WebKitContextMenuItem* item = nullptr;
    // The order of these tests matters: separators also carry tag -1 and must be caught by their
    // zero string before the tag is looked at.
    if (row.string == 0) {
      item = webkit_context_menu_item_new_separator();
    } else if (row.submenu) {
      WebKitContextMenu* sub = webkit_context_menu_new();
      // The recursion goes one level deep, because neither of the two inner tables has a submenu
      // row.
      if (row.submenu == 6)
        FillMenu(sub, kBookmarkMenu, 3, e, false, imageUrl, target);
      else
        FillMenu(sub, kFlipToMenu, 7, e, false, imageUrl, target);
      item = webkit_context_menu_item_new_with_submenu(Title(row.string).c_str(), sub);
    } else if (row.tag == 0) {
      // The engine's own copy-link item under our title; without it an
      // inactive item stands in its place.
      item = copyLink
                 ? webkit_context_menu_item_new_from_stock_action_with_label(
                       WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, Title(row.string).c_str())
                 : CommandItem(row.string, -1, false, false, false, target, "");
    } else {
      bool active = false, checked = false;
      ItemState(row.tag, e, !imageUrl.empty(), active, checked);
      // The two tags for which ItemState can set checked; both stay check items even while
      // unchecked.
      const bool checkable = row.tag == 3 || row.tag == 5;
      item = CommandItem(row.string, row.tag, active, checked, checkable, target,
                         row.tag == 4 ? imageUrl : std::string());
    }
    webkit_context_menu_insert(menu, item, row.position);
  }
}

}  // namespace

std::string CWebDelegate::LastPathComponent(const char* url) {
  if (!url) return {};
  std::string s(url);
  // The query and fragment go first, since they may hold slashes: "a/b.html?p=/c" must give
  // "b.html", not "c".
  const std::size_t end = s.find_first_of("?#");
  if (end != std::string::npos) s.resize(end);
  while (!s.empty() && s.back() == '/') s.pop_back();
  // A URL with nothing after its host gives the host, as its trailing slash is already gone.
  const std::size_t slash = s.rfind('/');
  std::string last = slash == std::string::npos ? s : s.substr(slash + 1);
  // Unescaped after the split, so an escaped slash does not divide the name: "dir/b%20c.html"
  // gives "b c.html". A malformed escape makes GLib return null, and the escaped text is then
  // kept.
  char* unescaped = g_uri_unescape_string(last.c_str(), nullptr);
  if (unescaped) {
    last = unescaped;
    g_free(unescaped);
  }
  return last;
}

void CWebDelegate::BuildMenu(WebKitContextMenu* menu, const CWebEvent& replies, bool copyLink,
                             const std::string& imageUrl, const WebTargetSlot& target) {
  FillMenu(menu, kContextMenu, std::size(kContextMenu), replies, copyLink, imageUrl, target);
}

CWebDelegate::CWebDelegate(WebKitWebView* view, IWebEventTarget* target)
    : m_View(view), m_Target(target), m_MenuTarget(std::make_shared<IWebEventTarget*>(target)) {
  if (!m_View) return;
  // This reference keeps the view object valid for the destructor, even if its window has
  // destroyed the widget by then.
  g_object_ref(m_View);
  auto connect = [&](const char* signal, GCallback callback) {
    // The ids are kept so that the destructor can disconnect exactly these handlers, whose data is
    // this object.
    m_Handlers.push_back(g_signal_connect(m_View, signal, callback, this));
  };
  connect("ready-to-show", G_CALLBACK(OnReadyToShow));
  connect("context-menu", G_CALLBACK(OnContextMenu));
  connect("create", G_CALLBACK(OnCreate));
  connect("decide-policy", G_CALLBACK(OnDecidePolicy));
  connect("resource-load-started", G_CALLBACK(OnResourceStarted));
  connect("authenticate", G_CALLBACK(OnAuthenticate));
  connect("load-changed", G_CALLBACK(OnLoadChanged));
  connect("load-failed", G_CALLBACK(OnLoadFailed));
  connect("script-dialog", G_CALLBACK(OnScriptDialog));
  connect("print", G_CALLBACK(OnPrint));
}

gboolean CWebDelegate::OnPrint(WebKitWebView* view, gpointer, gpointer) {
  // A page never prints, nor shows a print dialog, by itself: the reader
  // prints the book's pages with the viewer's own command.
  const char* uri = webkit_web_view_get_uri(view);
  g_debug("web page: %s asked to print: refused", uri ? uri : "");
  // TRUE tells the engine the request has been dealt with, so its own print dialog does not
  // follow.
  return TRUE;
}

CWebDelegate::~CWebDelegate() {
  // Cleared before anything is torn down: Send then returns false, so signals raised by the steps
  // below reach no target.
  m_Target = nullptr;
  *m_MenuTarget = nullptr;
  // Iterates over a copy, because each box's destroy handler erases it from m_Dialogs. It must run
  // while that set still exists, as the handlers point into it.
  for (GtkWidget* dialog : std::set<GtkWidget*>(m_Dialogs)) gtk_widget_destroy(dialog);
  for (WebKitWebResource* resource : m_Resources) {
    // The resource can outlive this object, and its handlers carry this as their data.
    g_signal_handlers_disconnect_by_data(resource, this);
    g_object_unref(resource);
  }
  // These have no handlers left, as ForgetResource disconnected them; just the reference remains.
  for (WebKitWebResource* resource : m_Finished) g_object_unref(resource);
  if (!m_View) return;
  // A view destroyed meanwhile (with the window it was in) has dropped them.
  for (gulong id : m_Handlers)
    if (g_signal_handler_is_connected(m_View, id)) g_signal_handler_disconnect(m_View, id);
  g_object_unref(m_View);
}

void CWebDelegate::OnReadyToShow(WebKitWebView*, gpointer self) {
  CWebEvent e;
  e.eventClass = kEventClassWebUI;
  e.kind = 0;
  static_cast<CWebDelegate*>(self)->Send(e);
}

gboolean CWebDelegate::OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                     gpointer hit, gpointer self) {
  auto* d = static_cast<CWebDelegate*>(self);
  CWebEvent e;
  e.eventClass = kEventClassWebUI;
  // For this event a set stop means that the menu is to be shown.
  e.kind = 1;
  // Not taken, or no menu wanted: none is shown.
  if (!d->Send(e) || !e.stop) return TRUE;
  bool copyLink = false;
  // The engine's default items are the sign that a link was hit, so they are searched before the
  // menu is emptied below.
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next)
    if (webkit_context_menu_item_get_stock_action(static_cast<WebKitContextMenuItem*>(l->data)) ==
        WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD)
      copyLink = true;
  const char* image =
      hit ? webkit_hit_test_result_get_image_uri(static_cast<WebKitHitTestResult*>(hit)) : nullptr;
  webkit_context_menu_remove_all(menu);
  BuildMenu(menu, e, copyLink, image ? image : "", d->m_MenuTarget);
  // FALSE lets the engine go on and show the menu as now filled.
  return FALSE;
}

GtkWidget* CWebDelegate::OnCreate(WebKitWebView*, gpointer action, gpointer self) {
  CWebEvent e;
  e.eventClass = kEventClassWebUI;
  e.kind = 2;
  e.userGesture = action && webkit_navigation_action_is_user_gesture(
                                static_cast<WebKitNavigationAction*>(action));
  // A null return opens no window. Otherwise the target has made the view, and the engine loads
  // the page into it.
  if (!static_cast<CWebDelegate*>(self)->Send(e) || !e.newView) return nullptr;
  return GTK_WIDGET(e.newView);
}

// Each path through here calls use or ignore exactly once and returns TRUE, which tells the engine
// the decision is made. A new branch must do the same.
gboolean CWebDelegate::OnDecidePolicy(WebKitWebView*, gpointer decision, int type, gpointer self) {
  auto* d = static_cast<CWebDelegate*>(self);
  auto* policy = static_cast<WebKitPolicyDecision*>(decision);
  // Which frame a navigation is for is known only once its answer comes:
  // the target may keep the page's own document then.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* answer = reinterpret_cast<WebKitResponsePolicyDecision*>(policy);
    WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer);
    const char* uri = response ? webkit_uri_response_get_uri(response) : nullptr;
    // Declared outside the test below, so that answers for frames, which are not sent to the
    // target, find handledItself false and go ahead.
    CWebEvent e;
    e.eventClass = kEventClassWebPolicy;
    e.kind = 4;
    if (uri && webkit_response_policy_decision_is_main_frame_main_resource(answer)) {
      e.url = uri;
      // OnLoadChanged counted this load when it started, before its answer came, so the first load
      // of a view is number 1.
      e.load = d->m_LoadsStarted;
      d->Send(e);
    }
    if (e.handledItself)
      webkit_policy_decision_ignore(policy);
    else
      webkit_policy_decision_use(policy);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_use(policy);
    return TRUE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      reinterpret_cast<WebKitNavigationPolicyDecision*>(policy));
  WebKitURIRequest* request = action ? webkit_navigation_action_get_request(action) : nullptr;
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (!uri) {
    webkit_policy_decision_use(policy);
    return TRUE;
  }
  // Tested before the target is asked and before the type is sorted, so reloads and history steps
  // are checked too, and the target does not hear of a refused navigation.
  if (!MayNavigate(uri, d->m_Scope)) {
    g_debug("web page: navigation to %s refused (outside the book's reach)", uri);
    webkit_policy_decision_ignore(policy);
    return TRUE;
  }
  CWebEvent e;
  e.eventClass = kEventClassWebPolicy;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    e.kind = 0;
  } else {
    const WebKitNavigationType nav = webkit_navigation_action_get_navigation_type(action);
    if (nav == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED)
      e.kind = 1;
    else if (nav == WEBKIT_NAVIGATION_TYPE_OTHER)
      e.kind = 2;
    else if (nav == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
             nav == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED)
      e.kind = 3;
    else {
      // Going back or forward and reloading end here: they go ahead without an event.
      webkit_policy_decision_use(policy);
      return TRUE;
    }
  }
  e.url = uri;
  e.userGesture = webkit_navigation_action_is_user_gesture(action);
  const char* frame = webkit_navigation_action_get_frame_name(action);
  e.target = frame ? frame : "";
  // The return value is not needed: an event nobody took leaves handledItself false, and the
  // navigation goes ahead.
  d->Send(e);
  if (e.handledItself)
    webkit_policy_decision_ignore(policy);
  else
    webkit_policy_decision_use(policy);
  return TRUE;
}

void CWebDelegate::OnResourceStarted(WebKitWebView* view, WebKitWebResource* resource,
                                     gpointer request, gpointer self) {
  auto* d = static_cast<CWebDelegate*>(self);
  const char* uri = webkit_uri_request_get_uri(static_cast<WebKitURIRequest*>(request));
  CWebEvent e;
  e.eventClass = kEventClassWebResource;
  e.kind = 2;
  e.id = resource;
  // Worked out first, because an icon returns before its signals are connected, so its end is not
  // reported either.
  e.identifier = LastPathComponent(uri);
  // The page's icon is neither fetched nor reported.
  if (e.identifier == "favicon.ico") return;
  if (uri) e.url = uri;
  // The reference keeps the address from being reused while the resource is tracked, which matters
  // because events identify it by pointer. ForgetResource or the destructor releases it.
  d->m_Resources.insert(static_cast<WebKitWebResource*>(g_object_ref(resource)));
  g_signal_connect(resource, "failed", G_CALLBACK(OnResourceFailed), d);
  g_signal_connect(resource, "finished", G_CALLBACK(OnResourceFinished), d);
  d->Send(e);
  // The engine cannot drop one request: a stop ends the whole load.
  if (e.stop) webkit_web_view_stop_loading(view);
}

void CWebDelegate::OnResourceFailed(WebKitWebResource* resource, GError*, gpointer self) {
  auto* d = static_cast<CWebDelegate*>(self);
  // Marked but still tracked: WebKit sends "finished" after "failed" too, and the clean-up happens
  // there.
  d->m_Failed.insert(resource);
  CWebEvent e;
  e.eventClass = kEventClassWebResource;
  e.kind = 0;
  e.id = resource;
  d->Send(e);
}

void CWebDelegate::OnResourceFinished(WebKitWebResource* resource, gpointer self) {
  auto* d = static_cast<CWebDelegate*>(self);
  // Read before ForgetResource erases the mark. It keeps a failed resource, already reported as
  // kind 0, from being reported as kind 1 as well.
  const bool failed = d->m_Failed.count(resource) > 0;
  if (!failed) {
    CWebEvent e;
    e.eventClass = kEventClassWebResource;
    e.kind = 1;
    e.id = resource;
    d->Send(e);
  }
  if (!failed && d->m_Resources.count(resource)) {
    // Takes a second reference, since ForgetResource drops the tracking one.
    d->m_Finished.push_back(static_cast<WebKitWebResource*>(g_object_ref(resource)));
    // The 257th entry pushes out the oldest, leaving 256.
    if (d->m_Finished.size() > kKeptResources) {
      g_object_unref(d->m_Finished.front());
      d->m_Finished.pop_front();
    }
  }
  // Comes last, because for a failed resource it may release the last reference.
  d->ForgetResource(resource);
}

WebKitWebResource* CWebDelegate::FindFinishedResource(const std::string& uri) const {
  // Searches from the newest back, so a resource loaded again gives its latest copy. The URI must
  // match exactly. The caller gets no reference of its own, and later loads can push the resource
  // out of the list.
  for (auto it = m_Finished.rbegin(); it != m_Finished.rend(); ++it) {
    const char* u = webkit_web_resource_get_uri(*it);
    if (u && uri == u) return *it;
  }
  return nullptr;
}

void CWebDelegate::ForgetResource(WebKitWebResource* resource) {
  // Anything not tracked stops here, so the reference is released once even if this is called
  // twice.
  if (!m_Resources.erase(resource)) return;
  m_Failed.erase(resource);
  g_signal_handlers_disconnect_by_data(resource, this);
  g_object_unref(resource);
}

gboolean CWebDelegate::OnAuthenticate(WebKitWebView* view, gpointer request, gpointer self) {
  auto* d = static_cast<CWebDelegate*>(self);
  auto* challenge = static_cast<WebKitAuthenticationRequest*>(request);
  // Asked again after our answer: the stored login was refused. Sending it
  // once more would only be refused again, request after request.
  if (webkit_authentication_request_is_retry(challenge)) {
    webkit_authentication_request_cancel(challenge);
    return TRUE;
  }
  CWebEvent e;
  e.eventClass = kEventClassWebResource;
  e.kind = 3;
  e.id = challenge;
  // Tells the target whether the login is for a proxy or for the server itself.
  e.isProxy = webkit_authentication_request_is_for_proxy(challenge);
  if (const char* host = webkit_authentication_request_get_host(challenge)) e.authHost = host;
  e.authPort = int(webkit_authentication_request_get_port(challenge));
  if (const char* realm = webkit_authentication_request_get_realm(challenge)) e.authRealm = realm;
  switch (webkit_authentication_request_get_scheme(challenge)) {
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC:
      e.authScheme = "basic";
      break;
    case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST:
      e.authScheme = "digest";
      break;
    default:
      // Schemes our login store does not keep (NTLM, Negotiate, client
      // certificates) are never answered.
      e.authScheme = "other";
      break;
  }
  // The address of the page in the view, which may differ from that of the resource asking for the
  // login.
  if (const char* uri = webkit_web_view_get_uri(view)) e.pageUrl = uri;
  d->Send(e);
  // Both parts are needed, so an event nobody took, or a login with an empty password, cancels the
  // request.
  if (e.user.empty() || e.password.empty()) {
    webkit_authentication_request_cancel(challenge);
  } else {
    WebKitCredential* credential = webkit_credential_new(e.user.c_str(), e.password.c_str(),
                                                         WEBKIT_CREDENTIAL_PERSISTENCE_FOR_SESSION);
    webkit_authentication_request_authenticate(challenge, credential);
    webkit_credential_free(credential);
  }
  return TRUE;
}

void CWebDelegate::OnLoadChanged(WebKitWebView*, int event, gpointer self) {
  // Redirects within a load arrive as another event value and do not raise the count.
  if (event == WEBKIT_LOAD_STARTED) ++static_cast<CWebDelegate*>(self)->m_LoadsStarted;
  // WebKit reports a load as finished after a failure too, so the target gets kind 1 and then kind
  // 0 for a failed load.
  if (event != WEBKIT_LOAD_FINISHED) return;
  CWebEvent e;
  e.eventClass = kEventClassWebFrameLoad;
  e.kind = 0;
  static_cast<CWebDelegate*>(self)->Send(e);
}

gboolean CWebDelegate::OnLoadFailed(WebKitWebView*, int, gchar*, GError*, gpointer self) {
  CWebEvent e;
  e.eventClass = kEventClassWebFrameLoad;
  e.kind = 1;
  static_cast<CWebDelegate*>(self)->Send(e);
  // FALSE leaves the failure to the engine's default handling, its own error page.
  return FALSE;
}

namespace {

// What a script dialog's box answers with, kept until the box goes.
struct ScriptAnswer {
  // Holds a reference, which keeps the script waiting after the signal handler has returned.
  WebKitScriptDialog* dialog;
  // Null except for a prompt.
  GtkWidget* entry;
  // The delegate's m_Dialogs, not owned; the box must be gone before that set is.
  std::set<GtkWidget*>* open;
};

}  // namespace

gboolean CWebDelegate::OnScriptDialog(WebKitWebView* view, WebKitScriptDialog* dialog,
                                      gpointer self) {
  auto* d = static_cast<CWebDelegate*>(self);
  CWebEvent e;
  e.eventClass = kEventClassWebUI;
  e.kind = 3;
  GtkWindow* parent = nullptr;
  if (d->Send(e)) {
    // A target that takes the event but names no window has the same effect as stop: the dialog is
    // answered without being shown.
    parent = e.stop ? nullptr : e.dialogParent;
  } else {
    // Left to the view: the window it is shown in.
    GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(view));
    // A page in an offscreen or unmapped window counts as not shown, so parent stays null.
    if (GTK_IS_WINDOW(top) && !GTK_IS_OFFSCREEN_WINDOW(top) && gtk_widget_get_mapped(top))
      parent = GTK_WINDOW(top);
  }
  const WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
  // Not taken up (the dialog is not kept), the engine answers it as
  // cancelled: an alert returns, a confirm is false, a prompt null. A page
  // not shown that is being left goes without asking.
  if (!parent) {
    g_debug("web page: a dialog of a page not shown is answered as cancelled");
    if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
    return TRUE;
  }
  std::string title = e.dialogTitle;
  // Just the last component, so a local page's folder does not appear in the title.
  if (title.empty()) title = LastPathComponent(webkit_web_view_get_uri(view));
  const char* message = webkit_script_dialog_get_message(dialog);
  // The page's message goes through "%s", so percent signs in it are shown as they are and not
  // read as a format.
  GtkWidget* box = gtk_message_dialog_new(
      parent, GTK_DIALOG_DESTROY_WITH_PARENT,
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION,
      type == WEBKIT_SCRIPT_DIALOG_ALERT ? GTK_BUTTONS_OK : GTK_BUTTONS_OK_CANCEL, "%s",
      message ? message : "");
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  GtkWidget* entry = nullptr;
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    entry = gtk_entry_new();
    const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(entry), text ? text : "");
    // Enter in the field then triggers the default response, which is OK.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box))),
                      entry);
  }
  // Both handlers below share this object, but just the "destroy" connection has a deleter, so it
  // is freed once.
  auto* answer = new ScriptAnswer{webkit_script_dialog_ref(dialog), entry, &d->m_Dialogs};
  d->m_Dialogs.insert(box);
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* box, int response, gpointer data) {
                     auto* a = static_cast<ScriptAnswer*>(data);
                     // Cancel and closing the box both count as not OK.
                     const bool ok = response == GTK_RESPONSE_OK;
                     switch (webkit_script_dialog_get_dialog_type(a->dialog)) {
                       case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                       case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                         webkit_script_dialog_confirm_set_confirmed(a->dialog, ok);
                         break;
                       case WEBKIT_SCRIPT_DIALOG_PROMPT:
                         // Without an answer the prompt gives null.
                         if (ok && a->entry)
                           webkit_script_dialog_prompt_set_text(
                               a->dialog, gtk_entry_get_text(GTK_ENTRY(a->entry)));
                         break;
                       default:
                         break;
                     }
                     // Runs the "destroy" handler, after which the answer object may be gone;
                     // nothing may use it past this point.
                     gtk_widget_destroy(GTK_WIDGET(box));
                   }),
                   answer);
  // However the box goes (answered, or with its delegate), the page's
  // script goes on.
  g_signal_connect_data(
      box, "destroy", G_CALLBACK(+[](GtkWidget* box, gpointer data) {
        auto* a = static_cast<ScriptAnswer*>(data);
        // Erased before the close, so DialogUp no longer counts this box when the script resumes.
        a->open->erase(box);
        // Lets the page's script run on with whatever answer was set above; it needs the reference
        // that the next line drops.
        webkit_script_dialog_close(a->dialog);
        webkit_script_dialog_unref(a->dialog);
        a->dialog = nullptr;
      }),
      answer, [](gpointer data, GClosure*) { delete static_cast<ScriptAnswer*>(data); },
      GConnectFlags(0));
  // Shown without a nested loop: the handler returns at once, and the answer comes later through
  // the signals.
  gtk_widget_show_all(box);
  return TRUE;
}
