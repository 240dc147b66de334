#include "viewer/pagetypes/html/ImageSave.h"

#include <glib/gstdio.h>
#include <unistd.h>

std::unique_ptr<CImageSave> CImageSave::Start(const std::string& url, const std::string& path,
                                              CRemoteFileFetch::Limits limits, Done done, Held held,
                                              std::chrono::milliseconds heldWait,
                                              lt::net::HttpStream::HopCheck mayGo) {
  // A name of our own beside the target: the transfer removes whatever is
  // at the path it fills when it fails, which must never be the target.
  std::string temp = path + ".download-XXXXXX";
  const int fd = g_mkstemp(temp.data());
  if (fd < 0) return nullptr;
  close(fd);
  std::unique_ptr<CImageSave> save(
      new CImageSave(url, path, std::move(temp), limits, std::move(done), std::move(mayGo)));
  if (!held) {
    save->Download();
    return save;
  }
  CImageSave* self = save.get();
  save->m_Waiting = std::make_shared<CImageSave*>(self);
  save->m_Step = g_timeout_add(guint(heldWait.count()), &CImageSave::OnNoAnswer, self);
  held([waiting = std::weak_ptr<CImageSave*>(save->m_Waiting)](std::optional<std::string> bytes) {
    const std::shared_ptr<CImageSave*> s = waiting.lock();
    if (s && *s) (*s)->Answered(std::move(bytes));
  });
  return save;
}

CImageSave::CImageSave(std::string url, std::string path, std::string temp,
                       CRemoteFileFetch::Limits limits, Done done,
                       lt::net::HttpStream::HopCheck mayGo)
    : m_Url(std::move(url)),
      m_Path(std::move(path)),
      m_Temp(std::move(temp)),
      m_Limits(limits),
      m_Done(std::move(done)),
      m_MayGo(std::move(mayGo)) {}

CImageSave::~CImageSave() {
  if (m_Waiting) *m_Waiting = nullptr;
  if (m_Step) g_source_remove(m_Step);
  // Stopping the transfer removes its partial file; the name made at the
  // start stays when the transfer never ran.
  m_Fetch.reset();
  if (!m_Temp.empty()) g_unlink(m_Temp.c_str());
}

void CImageSave::Answered(std::optional<std::string> bytes) {
  *m_Waiting = nullptr;
  if (m_Step) g_source_remove(m_Step);
  m_Bytes = std::move(bytes);
  // Taken on a turn of its own: the answer may come inside Start, before
  // the owner holds the save.
  m_Step = g_idle_add(&CImageSave::OnAnswer, this);
}

gboolean CImageSave::OnAnswer(gpointer data) {
  auto* self = static_cast<CImageSave*>(data);
  self->m_Step = 0;
  if (!self->m_Bytes) {
    self->Download();
    return G_SOURCE_REMOVE;
  }
  const std::string bytes = std::move(*self->m_Bytes);
  self->m_Bytes.reset();
  self->Finished(
      g_file_set_contents(self->m_Temp.c_str(), bytes.data(), gssize(bytes.size()), nullptr));
  return G_SOURCE_REMOVE;
}

gboolean CImageSave::OnNoAnswer(gpointer data) {
  auto* self = static_cast<CImageSave*>(data);
  self->m_Step = 0;
  *self->m_Waiting = nullptr;
  self->Download();
  return G_SOURCE_REMOVE;
}

void CImageSave::Download() {
  m_Fetch = std::make_unique<CRemoteFileFetch>(
      PPx::CFString::FromUtf8(m_Url), PPx::CFString::FromUtf8(m_Temp), m_Limits,
      [this](bool ok) { Finished(ok); }, m_MayGo);
}

void CImageSave::Finished(bool ok) {
  const bool saved = ok && g_rename(m_Temp.c_str(), m_Path.c_str()) == 0;
  if (!saved) g_unlink(m_Temp.c_str());
  m_Temp.clear();
  // Taken out first: the callback may delete the save.
  Done done = std::move(m_Done);
  if (done) done(this, saved);
}
