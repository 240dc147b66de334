// CImageSave: a picture from the web written to a file the reader chose,
// without holding up the main loop. The bytes go to a new file beside the
// target, which replaces the target only once complete; a failed save, or
// one deleted before it ends, leaves the target as it was and nothing else.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "viewer/core/RemoteFileFetch.h"

class CImageSave {
 public:
  // ok: the target now holds the whole picture. Called from the main loop,
  // never after the save was deleted; it may delete the save.
  using Done = std::function<void(CImageSave* save, bool ok)>;

  // Starts copying url (http or https) into path; null when no file can be
  // made beside path.
  static std::unique_ptr<CImageSave> Start(const std::string& url, const std::string& path,
                                           CRemoteFileFetch::Limits limits, Done done);
  // Stops a transfer still running and removes its file.
  ~CImageSave();
  CImageSave(const CImageSave&) = delete;
  CImageSave& operator=(const CImageSave&) = delete;

  const std::string& GetPath() const { return m_Path; }

 private:
  CImageSave(std::string path, std::string temp, Done done);
  void Finished(bool ok);

  std::string m_Path;
  // The file beside m_Path the transfer fills; empty once renamed or removed.
  std::string m_Temp;
  Done m_Done;
  std::unique_ptr<CRemoteFileFetch> m_Fetch;
};
