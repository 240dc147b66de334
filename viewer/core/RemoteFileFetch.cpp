#include "viewer/core/RemoteFileFetch.h"

#include <exception>

#include "platform/threads/Thread.h"
#include "viewer/core/FlpUtil.h"

// The transfer itself: its waits for the network yield to the other
// threads, so the main thread keeps turning its loop.
class CRemoteFileFetch::Worker : public LThread {
 public:
  Worker(CRemoteFileFetch* owner, PPx::CFString path, Limits limits,
         lt::net::HttpStream::HopCheck mayGo)
      : LThread(false),
        m_Owner(owner),
        m_Path(std::move(path)),
        m_Limits(limits),
        m_MayGo(std::move(mayGo)) {}
  // Deleted while it runs, the transfer is unwound at once on its own
  // stack, which removes the partial file.
  ~Worker() override {
    m_Cancel = true;
    if (!IsDone()) DeleteThread();
  }

 protected:
  void* Run() override {
    bool ok = false;
    try {
      ok =
          CFlpUtil::DownloadRemoteFileToCache(m_Owner->m_Url, m_Path, &m_Cancel, m_Limits.connectMs,
                                              m_Limits.totalMs, m_Limits.maxBytes, m_MayGo);
    } catch (const std::exception& e) {
      g_warning("cannot fetch %s: %s", m_Owner->m_Url.GetUtf8().c_str(), e.what());
    }
    m_Owner->m_Ok = ok && !m_Cancel;
    // The owner hears of it from the main loop, never on this thread.
    m_Owner->m_Source = g_idle_add(&CRemoteFileFetch::Finish, m_Owner);
    return nullptr;
  }

 private:
  CRemoteFileFetch* m_Owner;
  PPx::CFString m_Path;
  Limits m_Limits;
  lt::net::HttpStream::HopCheck m_MayGo;
  bool m_Cancel = false;
};

CRemoteFileFetch::CRemoteFileFetch(PPx::CFString url, PPx::CFString path, Limits limits, Done done,
                                   lt::net::HttpStream::HopCheck mayGo)
    : m_Url(std::move(url)), m_Done(std::move(done)) {
  m_Worker = std::make_unique<Worker>(this, std::move(path), limits, std::move(mayGo));
  m_Worker->Resume();
}

CRemoteFileFetch::~CRemoteFileFetch() {
  if (m_Source) g_source_remove(m_Source);
  m_Source = 0;
  m_Worker.reset();
}

gboolean CRemoteFileFetch::Finish(gpointer data) {
  auto* self = static_cast<CRemoteFileFetch*>(data);
  if (!self->m_Worker->IsDone()) return G_SOURCE_CONTINUE;  // Run has not quite returned
  self->m_Source = 0;
  self->m_Worker.reset();
  self->m_Ended = true;
  // Taken out first: the callback may delete the fetch.
  Done done = std::move(self->m_Done);
  const bool ok = self->m_Ok;
  if (done) done(ok);
  return G_SOURCE_REMOVE;
}
