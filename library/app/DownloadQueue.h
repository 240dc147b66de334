// What the application controller asks of the subscription checker and
// download queue: downloading a requested book, resuming one, and following a
// change of the download folder.
#pragma once
#include <memory>
#include <optional>
#include <string>

class InfoBook;

namespace lt::library {

class DownloadQueue {
 public:
  virtual ~DownloadQueue() = default;
  // Downloads the book at url into the download folder; the parameter text is
  // kept with the new book; willRead opens it in the viewer when done.
  virtual void downloadBookWithURL(const std::string& url, const std::optional<std::string>& param,
                                   bool willRead) = 0;
  virtual void resumeDownloadBook(const std::shared_ptr<InfoBook>& book) = 0;
  // Brings the program to the front when the running download ends.
  virtual void setBringAppFront(bool on) = 0;
  virtual void updateDownloadPath() = 0;
};

}  // namespace lt::library
