/* A library for the lazy loader's lock-order test. Loaded with LT_PROBE_FD
 * set, its constructor (which runs holding the dynamic loader's lock) writes
 * one byte to that descriptor, gives the test's other thread a moment to
 * start loading a module through GModule, then takes GModule's lock as the
 * HTTP library under the web engine does. Built twice: with
 * LT_PROBE_CONSTRUCTOR and without (a plain library to load). */
#include <gmodule.h>
#include <stdlib.h>
#include <unistd.h>

int lt_probe_value(void) { return 7; }

#ifdef LT_PROBE_CONSTRUCTOR
__attribute__((constructor)) static void lt_probe_init(void) {
  const char* fd = getenv("LT_PROBE_FD");
  if (!fd) return;
  const char byte = 1;
  if (write(atoi(fd), &byte, 1) != 1) return;
  g_usleep(300 * 1000);
  GModule* self = g_module_open(NULL, 0);
  if (self) g_module_close(self);
}
#endif
