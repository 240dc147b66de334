// CFlpUtil's HTTP functions: the program's texts and handles around the
// transfers of HttpDownload.
#include <cstring>
#include <string>
#include <vector>

#include "viewer/core/Application.h"
#include "viewer/core/Authentication.h"
#include "viewer/core/FlpUtil.h"
#include "viewer/core/HttpDownload.h"
#include "viewer/core/SystemUtils.h"

namespace {

// The application's login service; null while there is no application object.
CAuthentication* LoginService() {
  CApplication* app = CApplication::getApp();
  return app ? app->GetAuthentication() : nullptr;
}

// Marks the book's window as needing a proxy or a login (kept by its main window).
void MarkBookWindow(WindowRef window) { SetCurrentBookProxyProperty(window, true); }

bool CopyToHandle(const std::string& bytes, Handle h) {
  if (!SetHandleSize(h, static_cast<long>(bytes.size()))) return false;
  if (!bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return true;
}

}  // namespace

bool CFlpUtil::DownloadRemoteFileToCache(PPx::CFString& url, PPx::CFString& path, bool* cancel,
                                         long connectMs, long totalMs, long long maxBytes,
                                         const lt::net::HttpStream::HopCheck& mayGo) {
  return lt::http::DownloadToFile(LoginService(), lt::http::ToInternetUrl(url.GetUtf8()),
                                  path.GetUtf8(), cancel, connectMs, totalMs, maxBytes, mayGo);
}

bool CFlpUtil::DownloadRemoteFileToBuffer(PPx::CFString& url, Handle* out, bool& cancel,
                                          WindowRef bookWindow, long long maxBytes) {
  Handle h = NewHandle(0);
  if (out) *out = h;
  std::string body;
  bool ok = lt::http::DownloadToMemory(
      LoginService(), lt::http::ToInternetUrl(url.GetUtf8()), body, cancel,
      [bookWindow] { MarkBookWindow(bookWindow); }, maxBytes);
  // What was read stays in the handle also on failure, as the callers expect.
  if (h && !CopyToHandle(body, h)) ok = false;
  if (!out) DisposeHandle(h);
  return ok && h;
}

bool CFlpUtil::PostRequestToServer(PPx::CFString url, CStringList& lines, Handle* out,
                                   unsigned char* stop) {
  Handle h = NewHandle(0);
  if (!h) return false;
  std::vector<std::string> texts;
  for (POSITION pos = lines.GetHeadPosition(); pos;) texts.push_back(lines.GetNext(pos).GetUtf8());
  std::string body;
  bool ok = lt::http::PostLines(url.GetUtf8(), texts, &body, stop);
  if (!CopyToHandle(body, h)) ok = false;
  if (out)
    *out = h;
  else
    DisposeHandle(h);
  return ok;
}
