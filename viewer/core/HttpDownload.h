// The synchronous HTTP transfers behind CFlpUtil's download and POST functions,
// on plain UTF-8 texts: a URL into a file, a URL into memory, and lines sent as
// a POST. They wait by letting the other cooperative threads run.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/BookLimits.h"
#include "platform/net/HttpStream.h"

class CAuthentication;

namespace lt::http {

// Downloads url into the file at path. True when the whole body of a 200 reply
// was written; on false no file remains at path (an earlier one included). The
// body goes to a temporary file beside path that replaces path only when
// complete. With a cancel flag the loop stops when it is set and yields after
// every second chunk. Throws PPx::OSError when the file cannot be written.
// connectMs and totalMs, when not 0, limit the connection and the whole
// request (milliseconds); maxBytes, when not 0, the length of the body (a
// longer one fails the download). mayGo, when given, is asked for the first
// address and every redirect's; a false answer fails the download there.
bool DownloadToFile(CAuthentication* auth, const std::string& url, const std::string& path,
                    bool* cancel, long connectMs = 0, long totalMs = 0, long long maxBytes = 0,
                    const lt::net::HttpStream::HopCheck& mayGo = {});

// Downloads url into out (emptied first). True when out holds the whole body
// of a 200 reply. markNeedsLogin, when given, is called when a stored login was
// applied or the reply asked for a login (the book-window mark). A body longer
// than maxBytes fails as soon as it has come that far (out is then left
// empty), and so does a request that lasts longer than totalMs. Called on
// the main thread, the transfer runs on a cooperative thread of its own while
// the main loop turns, so that the windows answer; a quit cancels it, and a
// window's close waits until it has ended.
bool DownloadToMemory(CAuthentication* auth, const std::string& url, std::string& out, bool& cancel,
                      const std::function<void()>& markNeedsLogin = {},
                      long long maxBytes = lt::limits::kMaxDownloadBytes,
                      long totalMs = lt::limits::kMaxDownloadMs);

// Sends the lines joined by CR LF as a POST body to url (no proxy, no login;
// http and https only, redirects included). True when the reply's status was
// 200 and its body was read to the end. A set stop flag, the connect time-out
// or the whole-request time-out ends the call with false, and so does a reply
// body longer than kMaxPostReplyBytes (out is then left empty). out, when
// given, receives the reply body.
bool PostLines(const std::string& url, const std::vector<std::string>& lines, std::string* out,
               const unsigned char* stop);

// The longest reply body a POST accepts.
constexpr std::size_t kMaxPostReplyBytes = 1u << 20;

// The POST time-outs in milliseconds: 10 s to connect, 30 s for the whole
// request unless changed (tests shorten them).
void SetPostTimeouts(long connectMs, long totalMs);

// Trims the text and turns every space into "%20", as the downloads do with their URL.
std::string ToInternetUrl(const std::string& text);

}  // namespace lt::http
