// engine/net: HTTP GET that never blocks a frame.
//
// Every request runs on one shared libcurl multi handle. The transfers advance only when a request
// is polled (IsDone), which the game does once per frame. The one thing done in the background is
// reading the system's CA certificates into a store that every HTTPS connection shares; an
// https:// transfer starts once that is done (within the first frames of the process).
//
// Addresses:
//   http://, https://   fetched with libcurl; redirects followed to http(s) only
//   asset://PATH        a text shipped with the game, read from the current runtime's asset root
//                       without libcurl; PATH is relative and may not leave that root
// Any other scheme fails at once with networkError set.
//
// Limits: no overall time limit, but a connection must open within connectTimeoutMs and a
// transfer slower than one byte a second over stallTimeoutMs is abandoned, so a dead server cannot
// hold a request forever. A body larger than maxBodyBytes is abandoned too.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace engine {

struct HttpLimits {
  long connectTimeoutMs = 10000;    // opening the connection, milliseconds
  long stallTimeoutMs = 30000;      // a transfer averaging under 1 byte/s for this long is dropped
  size_t maxBodyBytes = 64 * 1024;  // larger bodies are dropped (networkError)
  int maxRedirects = 5;
};

class HttpRequest {
 public:
  // A GET of url; nothing happens until Send.
  explicit HttpRequest(std::string url, HttpLimits limits = {});
  ~HttpRequest();  // aborts a transfer still in flight
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  void Send();    // starts the transfer; returns at once
  bool IsDone();  // advances every transfer a little; true once this one ended
  const std::string& Url() const { return url_; }

  // Results, valid once IsDone() is true.
  bool networkError = false;  // no usable response: refused, DNS, timeout, too large, bad address
  bool httpError = false;     // the server answered with a status of 400 or above
  long responseCode = 0;      // HTTP status, 0 when there was no response
  std::string body;           // the response body as text (also kept on an HTTP error)
  std::string error;          // why it failed, for the log; empty on success

 private:
  friend class NetClient;
  void Finish(bool netError, long code, std::string why);
  std::string url_;
  HttpLimits limits_;
  void* easy_ = nullptr;  // CURL*, owned while the transfer runs
  bool sent_ = false, done_ = false, tooLarge_ = false;
};

// Transfers currently in flight (for tests and reports).
int HttpRequestsInFlight();

}  // namespace engine
