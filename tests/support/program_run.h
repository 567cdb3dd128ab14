// The twinrun program built with the tests, run as a child process the way a player's shell or
// a script runs it.
#pragma once

#include <string>

struct ProgramRun {
  int code;            // exit code; -1 when the program did not exit by itself
  std::string output;  // standard output and error together
};

// `env` is put before the command as VAR=value pairs.
ProgramRun RunTwinrun(const std::string& args, const std::string& env = "");

// What a child needs to draw on SDL's offscreen driver. In the sanitizer build its leak check would
// report Mesa's own allocations in the GL driver it unloads at exit; our code's leaks are checked
// by the in-process tests.
inline constexpr const char* kOffscreenEnv =
    "SDL_VIDEODRIVER=offscreen MESA_GL_VERSION_OVERRIDE=3.3 ASAN_OPTIONS=detect_leaks=0";
