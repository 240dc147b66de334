// libsecret, opened on first use (see platform/lazy/LazyLibrary.h): the
// functions the keyring calls.
#include <libsecret/secret.h>

#include "platform/lazy/LazyLibrary.h"

namespace {
// All six functions below name this library, so they share one opened copy. Each parameter list
// must agree with the libsecret header, and the arguments must keep its order. If the library
// cannot be opened, a search returns null with no error set, which Find takes as no match, and a
// store returns FALSE; either way the keyring code goes on to its memory store.
constexpr const char* kSecret = "libsecret-1.so.0";
}

// clang-format off
LT_LAZY_FUNCTION(kSecret, gboolean, secret_password_storev_sync,
                 (const SecretSchema* schema, GHashTable* attributes, const gchar* collection,
                  const gchar* label, const gchar* password, GCancellable* cancellable, GError** error),
                 (schema, attributes, collection, label, password, cancellable, error))
LT_LAZY_FUNCTION(kSecret, GList*, secret_service_search_sync,
                 (SecretService* service, const SecretSchema* schema, GHashTable* attributes,
                  SecretSearchFlags flags, GCancellable* cancellable, GError** error),
                 (service, schema, attributes, flags, cancellable, error))
LT_LAZY_FUNCTION(kSecret, GHashTable*, secret_item_get_attributes, (SecretItem* item), (item))
LT_LAZY_FUNCTION(kSecret, SecretValue*, secret_item_get_secret, (SecretItem* item), (item))
LT_LAZY_FUNCTION(kSecret, const gchar*, secret_value_get_text, (SecretValue* value), (value))
LT_LAZY_FUNCTION(kSecret, void, secret_value_unref, (gpointer value), (value))
// clang-format on
