// CRemoteFileFetch: one web file copied into a local path on a cooperative
// thread of its own, within limits of connection time, whole time and
// length, while the main loop goes on serving the windows. The owner hears
// of the end through a callback run from the main loop; deleting the fetch
// before then stops the transfer (its partial file is removed) and the
// callback never runs.
#pragma once
#include <glib.h>

#include <functional>
#include <memory>

#include "platform/CFString.h"
#include "platform/net/HttpStream.h"

class CRemoteFileFetch {
 public:
  // 0 leaves a limit out.
  struct Limits {
    long connectMs = 0;
    long totalMs = 0;
    long long maxBytes = 0;
  };
  // done(ok): ok when the whole body of a 200 reply is at path; on false no
  // file is left there.
  using Done = std::function<void(bool ok)>;

  // Starts copying url into path (through CFlpUtil::DownloadRemoteFileToCache).
  // mayGo, when given, is asked for the first address and every redirect's;
  // it is called on the fetch's thread, never after the fetch is deleted.
  CRemoteFileFetch(PPx::CFString url, PPx::CFString path, Limits limits, Done done,
                   lt::net::HttpStream::HopCheck mayGo = {});
  ~CRemoteFileFetch();
  CRemoteFileFetch(const CRemoteFileFetch&) = delete;
  CRemoteFileFetch& operator=(const CRemoteFileFetch&) = delete;

  // True until the callback has been called; done may delete the fetch.
  bool IsRunning() const { return !m_Ended; }
  bool Succeeded() const { return m_Ended && m_Ok; }
  const PPx::CFString& GetUrl() const { return m_Url; }

 private:
  class Worker;
  friend class Worker;
  static gboolean Finish(gpointer self);

  PPx::CFString m_Url;
  std::unique_ptr<Worker> m_Worker;
  Done m_Done;
  guint m_Source = 0;
  bool m_Ok = false;
  bool m_Ended = false;
};
