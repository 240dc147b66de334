/*
 * Looks up and stores logins in the secret service, with a map in memory as the fallback. Find and
 * Save build an attribute table, hand it to a blocking libsecret call on a helper thread through
 * RunWithTimeout, and turn to the map when that call fails or the service is not usable. Any
 * failure sets g_ServiceFailed, which nothing here clears, so from then on both work from memory
 * alone. The settings and the map have no lock: the helper threads touch neither, only the state
 * shared with their caller.
 */
#include "platform/keyring/Keyring.h"

#include <libsecret/secret.h>

#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/FiberHooks.h"

namespace lt::keyring {
namespace {

// The attribute names must agree with the keys Attributes writes. SECRET_SCHEMA_NONE makes the
// schema name part of the match, so changing the name would leave logins stored earlier unfound.
const SecretSchema* Schema() {
  static const SecretSchema schema = {"com.quillmark.macleafturner.InternetPassword",
                                      SECRET_SCHEMA_NONE,
                                      {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"domain", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"path", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                       {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"authtype", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

std::chrono::milliseconds g_Timeout{5000};
bool g_MemoryOnly = false;
bool g_ServiceFailed = false;

// The in-memory store: attributes without the account, then the account.
using Key = std::tuple<std::string, std::string, std::string, int, std::string, std::string>;
std::map<Key, std::map<std::string, std::string>>& Memory() {
  static std::map<Key, std::map<std::string, std::string>> memory;
  return memory;
}

Key KeyOf(const InternetPassword& p) {
  return {p.server, p.securityDomain, p.path, p.port, p.protocol, p.authType};
}

// Without a session bus address there is no service to reach, so the call goes straight to memory
// and no thread is started.
bool ServiceUsable() {
  if (g_MemoryOnly || g_ServiceFailed) return false;
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  return bus && *bus;
}

// Runs a keyring call on a helper thread; the calling cooperative thread keeps
// yielding while it waits. False when the call failed or took too long; after
// a time-out the secret service is not asked again in this run.
bool RunWithTimeout(std::function<bool(GCancellable*)> call) {
  // Shared by the caller and the helper, because after a time-out the helper may still write here
  // when the caller's frame is gone.
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool ok = false;
  };
  auto state = std::make_shared<State>();
  GCancellable* cancellable = g_cancellable_new();
  g_object_ref(cancellable);  // one reference for the helper thread
  // Detached so that a call that never returns cannot hold up the caller. Whatever the call
  // captures must therefore own its data or share it, and not refer to the caller's locals.
  std::thread([state, call = std::move(call), cancellable] {
    bool ok = call(cancellable);
    g_object_unref(cancellable);
    std::lock_guard<std::mutex> lock(state->mutex);
    state->ok = ok;
    state->done = true;
    state->cv.notify_all();
  }).detach();
  auto deadline = std::chrono::steady_clock::now() + g_Timeout;
  bool ok = false, done = false;
  while (true) {
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      // Waits in slices of at most 5 ms, so that other cooperative threads get a turn between
      // them. The lock is released before the yield; otherwise the helper could not report its
      // result meanwhile.
      state->cv.wait_for(lock, std::chrono::milliseconds(5), [&] { return state->done; });
      done = state->done;
      ok = state->ok;
    }
    // Completion is tested first, so a call that finishes in the last slice still counts even if
    // the deadline has passed.
    if (done || std::chrono::steady_clock::now() >= deadline) break;
    lt::fiber::YieldNow();
  }
  if (!done) {
    // Only asks the helper to stop; it may go on for a while, and its late result is ignored.
    g_cancellable_cancel(cancellable);
    g_ServiceFailed = true;
  }
  g_object_unref(cancellable);
  return done && ok;
}

// Builds the table for a search or a store; the caller owns it. The keys are literals and are not
// freed, the values are copies freed with the table. All values are strings, so port 443 goes in
// as "443". An attribute left out matches anything in a search, while an empty one that is
// included must match as empty.
GHashTable* Attributes(const InternetPassword& p, bool withAccount, bool withAuthType) {
  GHashTable* a = g_hash_table_new_full(g_str_hash, g_str_equal, nullptr, g_free);
  g_hash_table_insert(a, (gpointer) "server", g_strdup(p.server.c_str()));
  g_hash_table_insert(a, (gpointer) "domain", g_strdup(p.securityDomain.c_str()));
  if (withAccount) g_hash_table_insert(a, (gpointer) "account", g_strdup(p.account.c_str()));
  g_hash_table_insert(a, (gpointer) "path", g_strdup(p.path.c_str()));
  g_hash_table_insert(a, (gpointer) "port", g_strdup_printf("%d", p.port));
  g_hash_table_insert(a, (gpointer) "protocol", g_strdup(p.protocol.c_str()));
  if (withAuthType) g_hash_table_insert(a, (gpointer) "authtype", g_strdup(p.authType.c_str()));
  return a;
}

// Scans the whole map because an empty account or authType matches any value, which a direct key
// lookup cannot do. Where several logins fit, the first in sorted order wins: with accounts "a"
// and "b" and none asked for, "a" is returned.
std::optional<StoredLogin> FindInMemory(const InternetPassword& q) {
  for (auto& [key, accounts] : Memory()) {
    const auto& [server, domain, path, port, protocol, authType] = key;
    if (server != q.server || domain != q.securityDomain || path != q.path || port != q.port ||
        protocol != q.protocol || (!q.authType.empty() && authType != q.authType))
      continue;
    for (auto& [account, password] : accounts)
      if (q.account.empty() || account == q.account) return StoredLogin{account, password};
  }
  return std::nullopt;
}

}  // namespace

std::optional<StoredLogin> Find(const InternetPassword& query) {
  if (ServiceUsable()) {
    // Shared with the helper, which may still fill it in after a time-out; it is read here only
    // once the call has reported success.
    auto result = std::make_shared<std::optional<StoredLogin>>();
    GHashTable* attrs = Attributes(query, !query.account.empty(), !query.authType.empty());
    bool ok = RunWithTimeout([result, attrs](GCancellable* cancel) {
      GError* error = nullptr;
      GList* items = secret_service_search_sync(
          nullptr, Schema(), attrs,
          static_cast<SecretSearchFlags>(SECRET_SEARCH_LOAD_SECRETS | SECRET_SEARCH_UNLOCK), cancel,
          &error);
      // The helper releases the table, since after a time-out only it knows when the search is
      // done with it. The caller must not touch attrs once the call is handed over.
      g_hash_table_unref(attrs);
      if (error) {
        g_error_free(error);
        return false;
      }
      for (GList* l = items; l && !*result; l = l->next) {
        auto* item = static_cast<SecretItem*>(l->data);
        SecretValue* value = secret_item_get_secret(item);
        // An item can come back without its secret, for example when it stays locked; the next one
        // is tried.
        if (!value) continue;
        const gchar* text = secret_value_get_text(value);
        GHashTable* a = secret_item_get_attributes(item);
        auto* account = static_cast<const char*>(g_hash_table_lookup(a, "account"));
        if (text) *result = StoredLogin{account ? account : "", text};
        g_hash_table_unref(a);
        secret_value_unref(value);
      }
      g_list_free_full(items, g_object_unref);
      return true;
    });
    if (ok) {
      if (*result) return *result;
      // The service answered but has no match; the login may have been saved while memory only was
      // on.
      return FindInMemory(query);
    }
    // Covers errors as well as time-outs, so later calls do not wait on a failing service again.
    g_ServiceFailed = true;
  }
  return FindInMemory(query);
}

void Save(const InternetPassword& item, const std::string& password) {
  if (ServiceUsable()) {
    // Unlike a search, a store writes account and authType even when empty, so each login has the
    // full set of attributes that decides which one is replaced.
    GHashTable* attrs = Attributes(item, true, true);
    std::string label = item.server + " (" + item.account + ")";
    bool ok = RunWithTimeout([attrs, label, password](GCancellable* cancel) {
      GError* error = nullptr;
      gboolean stored =
          secret_password_storev_sync(Schema(), attrs, SECRET_COLLECTION_DEFAULT, label.c_str(),
                                      password.c_str(), cancel, &error);
      g_hash_table_unref(attrs);
      if (error) g_error_free(error);
      return stored != FALSE;
    });
    if (ok) return;
    g_ServiceFailed = true;
  }
  // Reached when the service is not usable or the store failed, so the login can still be found
  // during this run.
  Memory()[KeyOf(item)][item.account] = password;
}

void SetTimeout(std::chrono::milliseconds timeout) { g_Timeout = timeout; }
void UseMemoryOnly(bool on) { g_MemoryOnly = on; }
bool UsingSecretService() { return ServiceUsable(); }
void ClearMemory() { Memory().clear(); }

}  // namespace lt::keyring
