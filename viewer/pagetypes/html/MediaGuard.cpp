#include "viewer/pagetypes/html/MediaGuard.h"

#include <webkit2/webkit2.h>

#include <string>

#include "viewer/flip/WebExtensions.h"

namespace lt::html {

bool GuardMediaFor(const BookScope& scope) {
  static std::string folder;
  folder = scope.folder;
  static const bool connected = [] {
    if (!lt::web::UseWebExtensions()) return false;
    // Each new web process gets the folder of the page it is started for.
    g_signal_connect(webkit_web_context_get_default(), "initialize-web-extensions",
                     G_CALLBACK(+[](WebKitWebContext* context, gpointer) {
                       webkit_web_context_set_web_extensions_initialization_user_data(
                           context, g_variant_new_string(folder.c_str()));
                     }),
                     nullptr);
    return true;
  }();
  return connected;
}

}  // namespace lt::html
