/* The libcurl functions that take one argument of a type their first
 * arguments tell, forwarded to the library opened on first use
 * (CurlLibrary.cpp). They are C: va_start may name their enum parameter
 * there. curl's own option scheme tells the type of the argument that
 * follows an option: options below CURLOPTTYPE_OBJECTPOINT take a long,
 * those from CURLOPTTYPE_OFF_T to CURLOPTTYPE_BLOB a curl_off_t, and all
 * others a pointer; every information item is written through a pointer. */
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <stdarg.h>

void* lt_curl_easy_setopt_function(void);
void* lt_curl_easy_getinfo_function(void);

typedef CURLcode (*SetoptFn)(CURL*, CURLoption, ...);
typedef CURLcode (*GetinfoFn)(CURL*, CURLINFO, ...);

CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  SetoptFn fn = (SetoptFn)lt_curl_easy_setopt_function();
  if (!fn) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, option);
  const int kind = (int)option / 10000 * 10000;
  CURLcode result;
  if (kind == CURLOPTTYPE_LONG)
    result = fn(curl, option, va_arg(args, long));
  else if (kind == CURLOPTTYPE_OFF_T)
    result = fn(curl, option, va_arg(args, curl_off_t));
  else
    result = fn(curl, option, va_arg(args, void*));
  va_end(args);
  return result;
}

CURLcode curl_easy_getinfo(CURL* curl, CURLINFO info, ...) {
  GetinfoFn fn = (GetinfoFn)lt_curl_easy_getinfo_function();
  if (!fn) return CURLE_FAILED_INIT;
  va_list args;
  va_start(args, info);
  CURLcode result = fn(curl, info, va_arg(args, void*));
  va_end(args);
  return result;
}
