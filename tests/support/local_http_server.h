// An HTTP server on 127.0.0.1 inside the test process, answering from a script of replies.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct Reply {
  int status = 200;
  std::string body;
  int delayMs = 0;  // the server waits this long before answering
};

class LocalHttpServer {
 public:
  // Replies are used in order; the last one repeats.
  explicit LocalHttpServer(std::vector<Reply> replies, int port = 0) : replies_(std::move(replies)) {
    // One request per connection, so stopping never waits out a kept-alive client.
    server_.set_keep_alive_max_count(1);
    server_.Get("/.*", [this](const httplib::Request&, httplib::Response& res) {
      Reply r;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        r = replies_.empty() ? Reply{} : replies_[std::min(requests_, replies_.size() - 1)];
        ++requests_;
      }
      if (r.delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(r.delayMs));
      res.status = r.status;
      res.set_content(r.body, "text/plain");
    });
    if (port == 0) {
      port_ = server_.bind_to_any_port("127.0.0.1");
    } else if (server_.bind_to_port("127.0.0.1", port)) {
      port_ = port;
    }
    if (port_ <= 0) return;
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalHttpServer() { Stop(); }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  void Stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }
  bool Ok() const { return port_ > 0; }
  int Port() const { return port_; }
  std::string Url(const std::string& path = "/ads.txt") const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  size_t Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  httplib::Server server_;
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Reply> replies_;
  size_t requests_ = 0;
  int port_ = -1;
};

// A port on 127.0.0.1 that nothing listens on (bound once, then released), or -1.
inline int FreePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

}  // namespace testing_support
