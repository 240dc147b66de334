// The web engine, opened on first use (see platform/lazy/LazyLibrary.h): the
// WebKitGTK functions the viewer calls. A book without HTML pages never
// makes a web view, so the engine and its dependencies stay unloaded.
#include <webkit2/webkit2.h>

#include "platform/lazy/LazyLibrary.h"

namespace {
// The name carries the library's ABI number (.so.0), so the dynamic loader finds it on a system
// that has only the runtime package, without the plain .so link of a development package. It must
// stay in step with the header included above: the signatures and types listed below are compiled
// from that header, while the code behind them comes from this library. The 4.1 API is the GTK 3
// one; the 6.0 API is built on GTK 4 and no longer has WebKitJavascriptResult, which one line
// below uses, so changing the number alone is not enough.
constexpr const char* kWebKit = "libwebkit2gtk-4.1.so.0";
// The jsc_ functions belong to JavaScriptCore, a library of its own, so they are bound to this
// name through LT_JSC at the end of the file. Keep its API number equal to the one of kWebKit. The
// JSCValue pointers given to these functions come out of the engine, for example from
// webkit_web_view_evaluate_javascript_finish, and both libraries must agree on what such an object
// is.
constexpr const char* kJavaScriptCore = "libjavascriptcoregtk-4.1.so.0";
}  // namespace

// Binds one function to the engine's library. The parameter list and the argument list each stand
// in parentheses, so that their commas stay within one macro argument: for
// webkit_web_view_load_uri, (v, uri) arrives as a single args. Both must give the names in the
// same order; a function without parameters has (void) and (). A newly called function needs its
// own line. That holds for the get_type functions too, though callers seldom write them out: cast
// macros such as WEBKIT_WEB_VIEW call them.
#define LT_WEBKIT(ret, name, params, args) LT_LAZY_FUNCTION(kWebKit, ret, name, params, args)

// Views, loading and pictures.
LT_WEBKIT(GtkWidget*, webkit_web_view_new, (void), ())
LT_WEBKIT(GType, webkit_web_view_get_type, (void), ())
LT_WEBKIT(GtkWidget*, webkit_web_view_new_with_related_view, (WebKitWebView * v), (v))
LT_WEBKIT(WebKitSettings*, webkit_web_view_get_settings, (WebKitWebView * v), (v))
LT_WEBKIT(WebKitUserContentManager*, webkit_web_view_get_user_content_manager, (WebKitWebView * v),
          (v))
LT_WEBKIT(void, webkit_web_view_load_uri, (WebKitWebView * v, const gchar* uri), (v, uri))
LT_WEBKIT(void, webkit_web_view_stop_loading, (WebKitWebView * v), (v))
LT_WEBKIT(void, webkit_web_view_terminate_web_process, (WebKitWebView * v), (v))
LT_WEBKIT(gboolean, webkit_web_view_get_is_web_process_responsive, (WebKitWebView * v), (v))
LT_WEBKIT(void, webkit_web_view_get_snapshot,
          (WebKitWebView * v, WebKitSnapshotRegion r, WebKitSnapshotOptions o, GCancellable* c,
           GAsyncReadyCallback cb, gpointer data),
          (v, r, o, c, cb, data))
LT_WEBKIT(cairo_surface_t*, webkit_web_view_get_snapshot_finish,
          (WebKitWebView * v, GAsyncResult* r, GError** e), (v, r, e))
LT_WEBKIT(void, webkit_web_view_evaluate_javascript,
          (WebKitWebView * v, const char* script, gssize length, const char* world,
           const char* source, GCancellable* c, GAsyncReadyCallback cb, gpointer data),
          (v, script, length, world, source, c, cb, data))
LT_WEBKIT(JSCValue*, webkit_web_view_evaluate_javascript_finish,
          (WebKitWebView * v, GAsyncResult* r, GError** e), (v, r, e))
LT_WEBKIT(void, webkit_web_view_call_async_javascript_function,
          (WebKitWebView * v, const char* body, gssize length, GVariant* args, const char* world,
           const char* source, GCancellable* c, GAsyncReadyCallback cb, gpointer data),
          (v, body, length, args, world, source, c, cb, data))

// The web processes' extension.
LT_WEBKIT(WebKitWebContext*, webkit_web_context_get_default, (void), ())
LT_WEBKIT(void, webkit_web_context_set_web_extensions_directory,
          (WebKitWebContext * c, const gchar* folder), (c, folder))
LT_WEBKIT(void, webkit_web_context_set_web_extensions_initialization_user_data,
          (WebKitWebContext * c, GVariant* data), (c, data))

// Finding text.
LT_WEBKIT(WebKitFindController*, webkit_web_view_get_find_controller, (WebKitWebView * v), (v))
LT_WEBKIT(void, webkit_find_controller_search_finish, (WebKitFindController * c), (c))

// Requests, resources and policy decisions.
LT_WEBKIT(const gchar*, webkit_uri_request_get_uri, (WebKitURIRequest * r), (r))
LT_WEBKIT(WebKitNavigationAction*, webkit_navigation_policy_decision_get_navigation_action,
          (WebKitNavigationPolicyDecision * d), (d))
LT_WEBKIT(WebKitNavigationType, webkit_navigation_action_get_navigation_type,
          (WebKitNavigationAction * a), (a))
LT_WEBKIT(WebKitURIRequest*, webkit_navigation_action_get_request, (WebKitNavigationAction * a),
          (a))
LT_WEBKIT(const gchar*, webkit_navigation_action_get_frame_name, (WebKitNavigationAction * a), (a))
LT_WEBKIT(gboolean, webkit_navigation_action_is_user_gesture, (WebKitNavigationAction * a), (a))
LT_WEBKIT(void, webkit_policy_decision_use, (WebKitPolicyDecision * d), (d))
LT_WEBKIT(GType, webkit_web_resource_get_type, (void), ())
LT_WEBKIT(const gchar*, webkit_web_resource_get_uri, (WebKitWebResource * r), (r))
LT_WEBKIT(void, webkit_web_resource_get_data,
          (WebKitWebResource * r, GCancellable* c, GAsyncReadyCallback cb, gpointer data),
          (r, c, cb, data))
LT_WEBKIT(guchar*, webkit_web_resource_get_data_finish,
          (WebKitWebResource * r, GAsyncResult* res, gsize* length, GError** e),
          (r, res, length, e))
LT_WEBKIT(void, webkit_policy_decision_ignore, (WebKitPolicyDecision * d), (d))
LT_WEBKIT(WebKitURIResponse*, webkit_response_policy_decision_get_response,
          (WebKitResponsePolicyDecision * d), (d))
LT_WEBKIT(gboolean, webkit_response_policy_decision_is_main_frame_main_resource,
          (WebKitResponsePolicyDecision * d), (d))
LT_WEBKIT(const gchar*, webkit_uri_response_get_uri, (WebKitURIResponse * r), (r))

// Logins.
LT_WEBKIT(gboolean, webkit_authentication_request_is_for_proxy, (WebKitAuthenticationRequest * r),
          (r))
LT_WEBKIT(const gchar*, webkit_authentication_request_get_host, (WebKitAuthenticationRequest * r),
          (r))
LT_WEBKIT(guint, webkit_authentication_request_get_port, (WebKitAuthenticationRequest * r), (r))
LT_WEBKIT(const gchar*, webkit_authentication_request_get_realm, (WebKitAuthenticationRequest * r),
          (r))
LT_WEBKIT(WebKitAuthenticationScheme, webkit_authentication_request_get_scheme,
          (WebKitAuthenticationRequest * r), (r))
LT_WEBKIT(void, webkit_authentication_request_cancel, (WebKitAuthenticationRequest * r), (r))
LT_WEBKIT(gboolean, webkit_authentication_request_is_retry, (WebKitAuthenticationRequest * r), (r))
LT_WEBKIT(void, webkit_authentication_request_authenticate,
          (WebKitAuthenticationRequest * r, WebKitCredential* c), (r, c))
LT_WEBKIT(WebKitCredential*, webkit_credential_new,
          (const gchar* u, const gchar* p, WebKitCredentialPersistence s), (u, p, s))
LT_WEBKIT(void, webkit_credential_free, (WebKitCredential * c), (c))

// Style sheets and content rules.
LT_WEBKIT(WebKitUserStyleSheet*, webkit_user_style_sheet_new,
          (const gchar* s, WebKitUserContentInjectedFrames f, WebKitUserStyleLevel l,
           const gchar* const* allow, const gchar* const* block),
          (s, f, l, allow, block))
LT_WEBKIT(void, webkit_user_style_sheet_unref, (WebKitUserStyleSheet * s), (s))
LT_WEBKIT(void, webkit_user_content_manager_add_style_sheet,
          (WebKitUserContentManager * m, WebKitUserStyleSheet* s), (m, s))
LT_WEBKIT(WebKitUserScript*, webkit_user_script_new_for_world,
          (const gchar* s, WebKitUserContentInjectedFrames f, WebKitUserScriptInjectionTime t,
           const gchar* world, const gchar* const* allow, const gchar* const* block),
          (s, f, t, world, allow, block))
LT_WEBKIT(void, webkit_user_script_unref, (WebKitUserScript * s), (s))
LT_WEBKIT(void, webkit_user_content_manager_add_script,
          (WebKitUserContentManager * m, WebKitUserScript* s), (m, s))
LT_WEBKIT(gboolean, webkit_user_content_manager_register_script_message_handler_in_world,
          (WebKitUserContentManager * m, const gchar* name, const gchar* world), (m, name, world))
LT_WEBKIT(JSCValue*, webkit_javascript_result_get_js_value, (WebKitJavascriptResult * r), (r))
LT_WEBKIT(void, webkit_user_content_manager_add_filter,
          (WebKitUserContentManager * m, WebKitUserContentFilter* f), (m, f))
LT_WEBKIT(void, webkit_user_content_filter_unref, (WebKitUserContentFilter * f), (f))
LT_WEBKIT(void, webkit_user_content_manager_remove_all_filters, (WebKitUserContentManager * m), (m))
LT_WEBKIT(WebKitUserContentFilterStore*, webkit_user_content_filter_store_new, (const gchar* p),
          (p))
LT_WEBKIT(void, webkit_user_content_filter_store_save,
          (WebKitUserContentFilterStore * s, const gchar* id, GBytes* source, GCancellable* c,
           GAsyncReadyCallback cb, gpointer data),
          (s, id, source, c, cb, data))
LT_WEBKIT(WebKitUserContentFilter*, webkit_user_content_filter_store_save_finish,
          (WebKitUserContentFilterStore * s, GAsyncResult* r, GError** e), (s, r, e))
LT_WEBKIT(WebKitUserContentFilter*, webkit_user_content_filter_ref, (WebKitUserContentFilter * f),
          (f))
LT_WEBKIT(void, webkit_user_content_filter_store_remove,
          (WebKitUserContentFilterStore * s, const gchar* id, GCancellable* c,
           GAsyncReadyCallback cb, gpointer data),
          (s, id, c, cb, data))
LT_WEBKIT(gboolean, webkit_user_content_filter_store_remove_finish,
          (WebKitUserContentFilterStore * s, GAsyncResult* r, GError** e), (s, r, e))

// Script dialogs.
LT_WEBKIT(WebKitScriptDialogType, webkit_script_dialog_get_dialog_type, (WebKitScriptDialog * d),
          (d))
LT_WEBKIT(const gchar*, webkit_script_dialog_get_message, (WebKitScriptDialog * d), (d))
LT_WEBKIT(WebKitScriptDialog*, webkit_script_dialog_ref, (WebKitScriptDialog * d), (d))
LT_WEBKIT(void, webkit_script_dialog_unref, (WebKitScriptDialog * d), (d))
LT_WEBKIT(void, webkit_script_dialog_close, (WebKitScriptDialog * d), (d))
LT_WEBKIT(void, webkit_script_dialog_confirm_set_confirmed, (WebKitScriptDialog * d, gboolean c),
          (d, c))
LT_WEBKIT(const gchar*, webkit_script_dialog_prompt_get_default_text, (WebKitScriptDialog * d), (d))
LT_WEBKIT(void, webkit_script_dialog_prompt_set_text, (WebKitScriptDialog * d, const gchar* t),
          (d, t))

// Context menus.
LT_WEBKIT(void, webkit_context_menu_remove_all, (WebKitContextMenu * m), (m))
LT_WEBKIT(WebKitContextMenu*, webkit_context_menu_new, (void), ())
LT_WEBKIT(GList*, webkit_context_menu_get_items, (WebKitContextMenu * m), (m))
LT_WEBKIT(guint, webkit_context_menu_get_n_items, (WebKitContextMenu * m), (m))
LT_WEBKIT(void, webkit_context_menu_insert,
          (WebKitContextMenu * m, WebKitContextMenuItem* i, gint pos), (m, i, pos))
LT_WEBKIT(WebKitContextMenuItem*, webkit_context_menu_item_new_separator, (void), ())
LT_WEBKIT(WebKitContextMenuItem*, webkit_context_menu_item_new_from_gaction,
          (GAction * a, const gchar* label, GVariant* target), (a, label, target))
LT_WEBKIT(WebKitContextMenuItem*, webkit_context_menu_item_new_from_stock_action_with_label,
          (WebKitContextMenuAction a, const gchar* label), (a, label))
LT_WEBKIT(WebKitContextMenuItem*, webkit_context_menu_item_new_with_submenu,
          (const gchar* label, WebKitContextMenu* m), (label, m))
LT_WEBKIT(WebKitContextMenuAction, webkit_context_menu_item_get_stock_action,
          (WebKitContextMenuItem * i), (i))
LT_WEBKIT(const gchar*, webkit_hit_test_result_get_image_uri, (WebKitHitTestResult * r), (r))
LT_WEBKIT(const gchar*, webkit_hit_test_result_get_link_uri, (WebKitHitTestResult * r), (r))
LT_WEBKIT(gboolean, webkit_hit_test_result_context_is_editable, (WebKitHitTestResult * r), (r))
LT_WEBKIT(const gchar*, webkit_web_view_get_uri, (WebKitWebView * v), (v))

// Script results.
#define LT_JSC(ret, name, params, args) LT_LAZY_FUNCTION(kJavaScriptCore, ret, name, params, args)
LT_JSC(gboolean, jsc_value_is_string, (JSCValue * v), (v))
LT_JSC(gboolean, jsc_value_to_boolean, (JSCValue * v), (v))
LT_JSC(char*, jsc_value_to_string, (JSCValue * v), (v))
