// Cover images and other small web resources fetched in the background: a
// few OS threads take the requests in order, so that a list naming
// thousands of covers never starts thousands of threads, and a request that
// finds the queue full fails at once instead of waiting without end.
#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace lt::library {

// At most this many fetches run at once; at most this many more wait.
inline constexpr std::size_t kMaxImageFetchThreads = 4;
inline constexpr std::size_t kMaxImageFetchWaiting = 256;

// Fetches an http or https address and hands its bytes (null on any
// failure, a status outside 200-299, a body over 16 MB or a full queue) to
// done on the main context, in a later turn of it.
void FetchImageAsync(const std::string& url,
                     std::function<void(std::shared_ptr<std::string>)> done);

}  // namespace lt::library
