// libcurl, opened on first use (see platform/lazy/LazyLibrary.h): the
// functions the program calls.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "platform/lazy/LazyLibrary.h"

namespace {

// The one library name used for all lookups here. The functions must come from the same library,
// because the handles one of them makes are passed to the others, as from curl_easy_init to
// curl_easy_setopt and curl_easy_perform.
constexpr const char* kCurl = "libcurl.so.4";

}  // namespace

// The two functions that take a variable argument are defined in C
// (CurlVarargs.c): there an enum parameter may begin the argument list.
extern "C" void* lt_curl_easy_setopt_function() {
  // The static local runs the lookup once, on the first call, and the language makes other threads
  // wait for that first run. Whatever it gives is kept, null too, so after a failed lookup
  // curl_easy_setopt goes on returning CURLE_FAILED_INIT until the program ends.
  static void* const fn = lt::lazy::Find(kCurl, "curl_easy_setopt");
  return fn;
}

// C linkage keeps this name as CurlVarargs.c declares it. The plain void* must be cast there to
// the variadic function type before the call, since a variadic function may not be called through
// a fixed-argument type.
extern "C" void* lt_curl_easy_getinfo_function() {
  static void* const fn = lt::lazy::Find(kCurl, "curl_easy_getinfo");
  return fn;
}

// clang-format off
LT_LAZY_FUNCTION(kCurl, CURLcode, curl_global_init, (long flags), (flags))
LT_LAZY_FUNCTION(kCurl, CURL*, curl_easy_init, (void), ())
LT_LAZY_FUNCTION(kCurl, void, curl_easy_cleanup, (CURL* curl), (curl))
LT_LAZY_FUNCTION(kCurl, CURLcode, curl_easy_perform, (CURL* curl), (curl))
LT_LAZY_FUNCTION(kCurl, CURLcode, curl_easy_pause, (CURL* curl, int bitmask), (curl, bitmask))
LT_LAZY_FUNCTION(kCurl, const char*, curl_easy_strerror, (CURLcode code), (code))
LT_LAZY_FUNCTION(kCurl, CURLM*, curl_multi_init, (void), ())
LT_LAZY_FUNCTION(kCurl, CURLMcode, curl_multi_add_handle, (CURLM* multi, CURL* curl), (multi, curl))
LT_LAZY_FUNCTION(kCurl, CURLMcode, curl_multi_remove_handle, (CURLM* multi, CURL* curl), (multi, curl))
LT_LAZY_FUNCTION(kCurl, CURLMcode, curl_multi_perform, (CURLM* multi, int* running), (multi, running))
LT_LAZY_FUNCTION(kCurl, CURLMcode, curl_multi_poll,
                 (CURLM* multi, struct curl_waitfd extra[], unsigned int count, int timeoutMs, int* ready),
                 (multi, extra, count, timeoutMs, ready))
LT_LAZY_FUNCTION(kCurl, CURLMsg*, curl_multi_info_read, (CURLM* multi, int* queued), (multi, queued))
LT_LAZY_FUNCTION(kCurl, struct curl_slist*, curl_slist_append, (struct curl_slist* list, const char* data), (list, data))
LT_LAZY_FUNCTION(kCurl, void, curl_slist_free_all, (struct curl_slist* list), (list))
LT_LAZY_FUNCTION(kCurl, void, curl_free, (void* p), (p))
LT_LAZY_FUNCTION(kCurl, CURLU*, curl_url, (void), ())
LT_LAZY_FUNCTION(kCurl, void, curl_url_cleanup, (CURLU* url), (url))
LT_LAZY_FUNCTION(kCurl, CURLUcode, curl_url_set,
                 (CURLU* url, CURLUPart what, const char* part, unsigned int flags), (url, what, part, flags))
LT_LAZY_FUNCTION(kCurl, CURLUcode, curl_url_get,
                 (CURLU* url, CURLUPart what, char** part, unsigned int flags), (url, what, part, flags))
// clang-format on
