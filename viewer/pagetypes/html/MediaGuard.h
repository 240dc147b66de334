// A book page's media stays inside its book. The web engine's media player
// opens "file:" addresses itself and follows the redirects a movie names,
// past every content rule; in each web process a module of the viewer's
// (webprocess/BookFileSource.cpp, loaded by the engine) puts a file source
// in front of the media framework's own, which opens only regular files
// inside the folder it was given when the process started.
#pragma once
#include "viewer/core/BookScope.h"

namespace lt::html {

// Called right before a page of the book of scope is loaded: a web process
// started from now on (the engine starts one for the load) lets its media
// open files of that book's folder only (none for a book that is not a local
// folder). True when the media guard is in place, i.e. the page's media may
// be on; false when it is missing: the page must play no media. Main thread.
bool GuardMediaFor(const BookScope& scope);

}  // namespace lt::html
