// The frame cost of an ad-configuration fetch: the longest single poll (the work one frame does
// for the transfer) while a request to a local server that accepts and never answers is set up.
// An https:// address adds the TLS set-up to the plain connection.
#include "engine/net/net.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Listens on 127.0.0.1; the kernel completes the connections, nobody ever answers.
struct SilentServer {
  int fd = -1, port = 0;
  SilentServer() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(fd, 64) != 0) return;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~SilentServer() {
    if (fd >= 0) ::close(fd);
  }
};

void LongestPoll(benchmark::State& state, const char* scheme) {
  SilentServer server;
  if (server.port == 0) {
    state.SkipWithError("no local port");
    return;
  }
  double worstMs = 0;
  for (auto _ : state) {
    engine::HttpRequest r(std::string(scheme) + "://127.0.0.1:" + std::to_string(server.port) + "/ads.txt");
    r.Send();
    // About 60 ms of frames: the connection opens and the client's first flight leaves.
    double longest = 0;
    for (int frame = 0; frame < 30; ++frame) {
      auto t0 = std::chrono::steady_clock::now();
      r.IsDone();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worstMs = std::max(worstMs, longest);
    state.SetIterationTime(longest / 1000.0);
  }
  state.counters["worst_poll_ms"] = worstMs;
}

void BM_LongestPollHttp(benchmark::State& state) { LongestPoll(state, "http"); }
void BM_LongestPollHttps(benchmark::State& state) { LongestPoll(state, "https"); }
BENCHMARK(BM_LongestPollHttp)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_LongestPollHttps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
