// CImageSave: a picture written to a file the reader chose, without holding
// up the main loop. The bytes come from what the program already holds (the
// engine's cache, a file of the book) when it gives them in time, else from
// the web. They go to a new file beside the target, which replaces the
// target only once complete; a failed save, or one deleted before it ends,
// leaves the target as it was and nothing else.
#pragma once
#include <glib.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "viewer/core/RemoteFileFetch.h"

class CImageSave {
 public:
  // ok: the target now holds the whole picture. Called from the main loop,
  // never inside Start nor after the save was deleted; it may delete the
  // save.
  using Done = std::function<void(CImageSave* save, bool ok)>;
  // Takes the bytes held for the picture, or nothing when there are none.
  // Only its first call counts, and none after the save was deleted.
  using Reply = std::function<void(std::optional<std::string> bytes)>;
  // Asks for the bytes held for the picture; answers through the reply, at
  // once or later from the main loop.
  using Held = std::function<void(Reply reply)>;

  // Starts saving url into path: with the bytes held when held answers some
  // within heldWait, else by copying url (http or https), going only to the
  // addresses mayGo allows (when given), the first and every redirect's.
  // Null when no file can be made beside path.
  static std::unique_ptr<CImageSave> Start(const std::string& url, const std::string& path,
                                           CRemoteFileFetch::Limits limits, Done done,
                                           Held held = {}, std::chrono::milliseconds heldWait = {},
                                           lt::net::HttpStream::HopCheck mayGo = {});
  // Stops a save still running and removes its file.
  ~CImageSave();
  CImageSave(const CImageSave&) = delete;
  CImageSave& operator=(const CImageSave&) = delete;

  const std::string& GetPath() const { return m_Path; }

 private:
  CImageSave(std::string url, std::string path, std::string temp, CRemoteFileFetch::Limits limits,
             Done done, lt::net::HttpStream::HopCheck mayGo);
  void Answered(std::optional<std::string> bytes);
  static gboolean OnAnswer(gpointer self);
  static gboolean OnNoAnswer(gpointer self);
  void Download();
  void Finished(bool ok);

  std::string m_Url;
  std::string m_Path;
  // The file beside m_Path the bytes fill; empty once renamed or removed.
  std::string m_Temp;
  CRemoteFileFetch::Limits m_Limits;
  Done m_Done;
  lt::net::HttpStream::HopCheck m_MayGo;
  // What replies reach: the save while it waits for held bytes, else null.
  std::shared_ptr<CImageSave*> m_Waiting;
  std::optional<std::string> m_Bytes;
  // The main-loop source that moves the save on: the wait's deadline, or
  // the turn that takes an answer.
  guint m_Step = 0;
  std::unique_ptr<CRemoteFileFetch> m_Fetch;
};
