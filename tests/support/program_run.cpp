/*
 * Runs the built program through a shell and returns its exit code with its merged output.
 */
#include "support/program_run.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

ProgramRun RunTwinrun(const std::string& args, const std::string& env) {
  const std::string cmd = env + " " + TWINRUN_BINARY + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {-1, "popen failed: " + cmd};
  std::string out;
  std::array<char, 4096> buf{};
  while (size_t n = std::fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
  // Waits for the child, whose output has been read to the end.
  int status = ::pclose(p);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}
