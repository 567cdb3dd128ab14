// Sanitizer defaults for the test binary (used only in the ASan build; plain functions otherwise).
// Opening an offscreen GL context leaks a little inside the system's GL stack (Mesa's EGL and
// driver, SDL's video set-up); those are not ours. The render tests keep those libraries loaded
// (KeepGlLibrariesLoaded) so that the leak reports can name them and be suppressed here.
#include <dlfcn.h>
#include <stdlib.h>

#include <initializer_list>

extern "C" {
const char* __lsan_default_suppressions() {
  return "leak:libEGL_mesa.so\n"
         "leak:libGLX_mesa.so\n"
         "leak:libgallium\n"
         "leak:swrast_dri.so\n"
         "leak:libLLVM\n"
         "leak:libglapi.so\n"
         "leak:libSDL2\n";
}
}

namespace testsupport {
// Also: Mesa's llvmpipe draws on the calling thread (LP_NUM_THREADS=0), so no driver thread is
// running when LeakSanitizer stops the process at exit (its tracer can crash on such threads).
void KeepGlLibrariesLoaded() {
  setenv("LP_NUM_THREADS", "0", 0);
  for (const char* lib : {"libEGL_mesa.so.0", "libglapi.so.0", "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"})
    dlopen(lib, RTLD_LAZY | RTLD_NODELETE);
}
}  // namespace testsupport
