// Libraries the program needs only for some work (the network, sound, the
// keyring) are opened on first use instead of at process start, so that their
// loading and that of their own dependencies costs nothing until then.
// Each such library's functions are defined here under their own names
// (LT_LAZY_FUNCTION); the program links these instead of the library, and
// the first call opens the library and looks the function up.
#pragma once
#include <dlfcn.h>
#include <glib.h>

namespace lt::lazy {

// The opened library named by its run-time name (e.g. "libcurl.so.4"), or
// null when it cannot be opened (warned once). Thread-safe.
void* Open(const char* soname);

// The named function of the library, or null (warned once).
void* Find(const char* soname, const char* symbol);

}  // namespace lt::lazy

// Defines the function `name` with the return type and parameters its header
// declares, forwarding to the library's own function. When the library or
// the function is missing the call returns a value-initialised result (null,
// 0, FALSE): the entry points that callers check (an init, a constructor)
// then report failure, and nothing else is reached without them.
#define LT_LAZY_FUNCTION(soname, ret, name, params, args)                     \
  extern "C" ret name params {                                                \
    using Fn = decltype(&::name);                                             \
    using Result = ret;                                                       \
    static const Fn fn = reinterpret_cast<Fn>(lt::lazy::Find(soname, #name)); \
    if (!fn) return Result();                                                 \
    return fn args;                                                           \
  }
