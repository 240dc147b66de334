// What a book's media may reach, for the tests that check they reach
// nothing: reference movies that send the player to an address, the files
// opened in watched folders, and sockets on the loopback address that tell
// whether anyone came.
#pragma once
#include <map>
#include <string>
#include <vector>

namespace lt::test {

// A movie that holds no stream, only a reference to another movie by its
// address (a "url " data reference): the demuxer asks the player to go
// there instead.
std::string ReferenceMovie(const std::string& target);

// Every file opened in the watched folders, by its path, from the moment
// it is watched.
class FileOpens {
 public:
  FileOpens();
  ~FileOpens();
  FileOpens(const FileOpens&) = delete;
  FileOpens& operator=(const FileOpens&) = delete;
  // Watches folder (its path ending in '/'); a test failure when it cannot.
  void Watch(const std::string& folder);
  bool Opened(const std::string& path);

 private:
  void Read();
  int m_Fd;
  std::map<int, std::string> m_Folders;
  std::vector<std::string> m_Opened;
};

// A socket on 127.0.0.1 that tells whether anyone came: a connection to a
// stream socket, a datagram to a datagram one. Whoever came while it lived
// is still told after they left.
class LoopbackListener {
 public:
  // type: SOCK_STREAM or SOCK_DGRAM.
  explicit LoopbackListener(int type);
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  // 0 when the socket could not be made.
  int Port() const { return m_Port; }
  bool Heard();

 private:
  int m_Type;
  int m_Fd;
  int m_Port = 0;
  bool m_Heard = false;
};

}  // namespace lt::test
