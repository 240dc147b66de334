#include "viewer/pagetypes/html/ImageSave.h"

#include <glib/gstdio.h>
#include <unistd.h>

std::unique_ptr<CImageSave> CImageSave::Start(const std::string& url, const std::string& path,
                                              CRemoteFileFetch::Limits limits, Done done) {
  // A name of our own beside the target: the transfer removes whatever is
  // at the path it fills when it fails, which must never be the target.
  std::string temp = path + ".download-XXXXXX";
  const int fd = g_mkstemp(temp.data());
  if (fd < 0) return nullptr;
  close(fd);
  std::unique_ptr<CImageSave> save(new CImageSave(path, std::move(temp), std::move(done)));
  CImageSave* self = save.get();
  save->m_Fetch = std::make_unique<CRemoteFileFetch>(PPx::CFString::FromUtf8(url),
                                                     PPx::CFString::FromUtf8(self->m_Temp), limits,
                                                     [self](bool ok) { self->Finished(ok); });
  return save;
}

CImageSave::CImageSave(std::string path, std::string temp, Done done)
    : m_Path(std::move(path)), m_Temp(std::move(temp)), m_Done(std::move(done)) {}

CImageSave::~CImageSave() {
  // Stopping the transfer removes its partial file; the name made at the
  // start stays when the transfer never ran.
  m_Fetch.reset();
  if (!m_Temp.empty()) g_unlink(m_Temp.c_str());
}

void CImageSave::Finished(bool ok) {
  const bool saved = ok && g_rename(m_Temp.c_str(), m_Path.c_str()) == 0;
  if (!saved) g_unlink(m_Temp.c_str());
  m_Temp.clear();
  // Taken out first: the callback may delete the save.
  Done done = std::move(m_Done);
  if (done) done(this, saved);
}
