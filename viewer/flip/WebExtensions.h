// The modules the web engine loads into each of its web processes (the
// media guard of HTML pages, viewer/pagetypes/html/webprocess): their folder
// is handed to the engine before it makes its first web view.
#pragma once
#include <string>

namespace lt::web {

// The guard's file name, in that folder.
constexpr const char* kMediaGuardModule = "libleafturner-media-guard.so";

// The folder holding the guard: installed next to the program
// ("../lib/leafturner/web-extensions"), in the install's library folder, or
// in the build tree; empty when none holds it.
std::string WebExtensionFolder();

// Hands the folder to the engine's default context, once; before any web
// view is made (a web process started earlier goes without). Main thread.
// False when there is no guard to hand on: pages then play no media.
bool UseWebExtensions();

}  // namespace lt::web
