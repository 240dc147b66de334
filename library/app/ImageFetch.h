// Cover images and other small web resources fetched in the background: a
// few OS threads take the requests in order, so that a list naming
// thousands of covers never starts thousands of threads, and a request that
// finds the queue full fails at once instead of waiting without end.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "library/InfoBook.h"

namespace lt::library {

// At most this many fetches run at once; at most this many more wait.
inline constexpr std::size_t kMaxImageFetchThreads = 4;
inline constexpr std::size_t kMaxImageFetchWaiting = 256;

// Fetches an http or https address and hands its bytes (null on any
// failure, a status outside 200-299, a body that is no cover picture
// (lt::library::IsCoverPicture) or a full queue) to done on the main
// context, in a later turn of it.
void FetchImageAsync(const std::string& url,
                     std::function<void(std::shared_ptr<std::string>)> done);

// Where a fetched cover comes from, and so where it goes on its book.
enum class CoverKind {
  // Kept for the run only (tempThumbnail).
  Temporary,
  // The book's thumbnail.
  Thumbnail,
  // An online book's list names it: its thumbnail and thumbnailURL (the
  // cover kept for the run goes), unless the cover its package document
  // names came first.
  ListColumn,
  // An online book's package document names it: its thumbnail and
  // thumbnailURL, whatever came before.
  PackageDocument,
};
// Puts the cover fetched from address on book by its kind, a saved one in
// its file (LTLibraryDataManager::SetThumbnail); false when it is not taken.
bool TakeCover(InfoBook& book, CoverKind kind, const std::string& address,
               const InfoBook::Bytes& bytes);

}  // namespace lt::library
