#include "engine/net/net.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string_view>
#include <vector>

#include "engine/app/runtime.h"

namespace engine {
namespace fs = std::filesystem;

namespace {

fs::path NetAssetRoot() { return HasRuntime() ? CurrentRuntime().assets.Root() : DefaultAssetRoot(); }

// The prefix must be given in lower case, since only s is folded. The cast keeps bytes above 127
// from reaching tolower as negative values, which is undefined.
bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

// The asset:// path as a path below the root, or empty when it would leave it.
fs::path SafeAssetPath(std::string_view rel) {
  // A NUL byte would end the name early once it reaches the system's file calls, and a backslash
  // is a separator on some platforms, so both are refused before the path is split.
  if (rel.empty() || rel.find('\\') != std::string_view::npos || rel.find('\0') != std::string_view::npos) return {};
  fs::path p(rel);
  if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return {};
  // Any ".." part is refused, even one that would stay below the root: "a/b.txt" passes,
  // "a/../b.txt" does not.
  for (auto& part : p)
    if (part == "..") return {};
  return p;
}

}  // namespace

class NetClient {
 public:
  static NetClient& Get() {
    static NetClient client;
    return client;
  }

  // On false the request holds no handle and is not counted, and the caller must Finish it. On
  // true libcurl keeps the address of r, so r has to stay in place until Remove.
  bool Add(HttpRequest& r) {
    CURL* e = curl_easy_init();
    if (!e) return false;
    curl_easy_setopt(e, CURLOPT_URL, r.url_.c_str());
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(r.limits_.maxRedirects));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, r.limits_.connectTimeoutMs);
    // Less than one byte a second for the stall time counts as dead.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // libcurl takes whole seconds and reads 0 as no limit, so short times are raised to one: 30000
    // ms gives 30, 500 ms divides to 0 and becomes 1.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, r.limits_.stallTimeoutMs / 1000));
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &NetClient::Write);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
    curl_easy_setopt(e, CURLOPT_PRIVATE, &r);
    // The certificates come from the store loaded once, off the frame (below); libcurl reading
    // them itself would cost a frame of tens of milliseconds at every HTTPS attempt.
    curl_easy_setopt(e, CURLOPT_CAINFO, nullptr);
    curl_easy_setopt(e, CURLOPT_CAPATH, nullptr);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &NetClient::UseSharedStore);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, this);
    r.easy_ = e;
    // Counted before the store check, so a waiting transfer counts as in flight too; otherwise
    // Poll would return early and never start it.
    ++inFlight_;
    // An https:// transfer waits for the store (the first few frames of the process only).
    if (StartsWithNoCase(r.url_, "https://") && !StoreReady()) {
      waiting_.push_back(&r);
      return true;
    }
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
      curl_easy_cleanup(e);
      r.easy_ = nullptr;
      --inFlight_;
      return false;
    }
    return true;
  }

  // Safe to repeat, as a null easy_ returns at once. A waiting handle was never given to the multi
  // handle, so it only leaves the list; either way the handle is freed and the count drops by one.
  void Remove(HttpRequest& r) {
    if (!r.easy_) return;
    if (auto it = std::find(waiting_.begin(), waiting_.end(), &r); it != waiting_.end())
      waiting_.erase(it);
    else
      curl_multi_remove_handle(multi_, static_cast<CURL*>(r.easy_));
    curl_easy_cleanup(static_cast<CURL*>(r.easy_));
    r.easy_ = nullptr;
    --inFlight_;
  }

  void Poll() {
    if (inFlight_ == 0) return;
    if (!waiting_.empty() && StoreReady()) {
      // The list is emptied first, so from here on Remove treats these requests as ones held by
      // the multi handle.
      std::vector<HttpRequest*> ready;
      ready.swap(waiting_);
      for (HttpRequest* r : ready)
        if (curl_multi_add_handle(multi_, static_cast<CURL*>(r->easy_)) != CURLM_OK) {
          curl_easy_cleanup(static_cast<CURL*>(r->easy_));
          r->easy_ = nullptr;
          --inFlight_;
          r->Finish(true, 0, "cannot start the transfer");
        }
    }
    int running = 0;
    curl_multi_perform(multi_, &running);
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CURL* e = msg->easy_handle;
      CURLcode result = msg->data.result;  // msg dies with the removal below
      HttpRequest* r = nullptr;
      curl_easy_getinfo(e, CURLINFO_PRIVATE, reinterpret_cast<char**>(&r));
      long code = 0;
      curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
      if (!r) continue;
      Remove(*r);
      // Tested before result, because the abort in Write also comes back as a libcurl error and
      // would hide the real reason.
      if (r->tooLarge_) {
        r->Finish(true, code, "response body larger than " + std::to_string(r->limits_.maxBodyBytes) + " bytes");
      } else if (result != CURLE_OK) {
        r->Finish(true, 0, curl_easy_strerror(result));
      } else {
        r->Finish(false, code, code >= 400 ? "HTTP status " + std::to_string(code) : "");
      }
    }
  }

  int InFlight() const { return inFlight_; }

 private:
  NetClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    // The library's default certificate bundle and directory, read into one store on a helper
    // thread; every TLS connection then shares it.
    std::string bundle, dir;
    if (CURL* e = curl_easy_init()) {
      char* v = nullptr;
      if (curl_easy_getinfo(e, CURLINFO_CAINFO, &v) == CURLE_OK && v) bundle = v;
      v = nullptr;
      if (curl_easy_getinfo(e, CURLINFO_CAPATH, &v) == CURLE_OK && v) dir = v;
      curl_easy_cleanup(e);
    }
    // A shared future lets every connection call get again, where a plain one gives its value
    // once. The strings are copied into the thread. Missing certificate files still give a store,
    // only an empty one.
    store_ = std::async(std::launch::async, [bundle, dir]() -> X509_STORE* {
      // The first TLS context of a process also sets up the library (configuration, providers).
      SSL_CTX_free(SSL_CTX_new(TLS_client_method()));
      X509_STORE* s = X509_STORE_new();
      if (!s) return nullptr;
      std::error_code ec;
      if (!bundle.empty() && fs::is_regular_file(bundle, ec)) X509_STORE_load_file(s, bundle.c_str());
      if (!dir.empty() && fs::is_directory(dir, ec)) X509_STORE_load_path(s, dir.c_str());  // looked up lazily
      return s;
    }).share();
  }
  ~NetClient() {
    curl_multi_cleanup(multi_);
    // get waits for the helper thread if it is still loading. This drops the client's own
    // reference; contexts hold theirs separately.
    if (X509_STORE* s = store_.get()) X509_STORE_free(s);
    curl_global_cleanup();
  }

  // A zero wait only asks for the state and never blocks the frame.
  bool StoreReady() const { return store_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

  // Called by libcurl as each TLS connection is set up (also for a redirect to https://, which
  // may wait for the store in the first frames).
  static CURLcode UseSharedStore(CURL*, void* sslCtx, void* self) {
    X509_STORE* s = static_cast<NetClient*>(self)->store_.get();
    // SSL_CTX_set_cert_store takes over one reference and the context frees it later, so one is
    // added per connection; without it the first closed context would use up the client's own.
    if (!s || X509_STORE_up_ref(s) != 1) return CURLE_SSL_CACERT_BADFILE;
    SSL_CTX_set_cert_store(static_cast<SSL_CTX*>(sslCtx), s);
    return CURLE_OK;
  }

  static size_t Write(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<HttpRequest*>(user);
    size_t n = size * count;
    // A body of exactly the limit passes. With a limit of 65536 and 65000 bytes held, a chunk of
    // 600 makes 65600 and is refused whole.
    if (r->body.size() + n > r->limits_.maxBodyBytes) {
      r->tooLarge_ = true;
      return 0;  // aborts the transfer
    }
    r->body.append(data, n);
    return n;
  }

  CURLM* multi_ = nullptr;
  int inFlight_ = 0;
  std::shared_future<X509_STORE*> store_;
  std::vector<HttpRequest*> waiting_;  // https:// transfers waiting for the store
};

HttpRequest::HttpRequest(std::string url, HttpLimits limits) : url_(std::move(url)), limits_(limits) {}

HttpRequest::~HttpRequest() {
  if (easy_) NetClient::Get().Remove(*this);
}

void HttpRequest::Finish(bool netError, long code, std::string why) {
  done_ = true;
  networkError = netError;
  responseCode = code;
  httpError = !netError && code >= 400;
  error = std::move(why);
  // Drops the part received before a transfer broke off, so a caller never sees half a body.
  if (netError) body.clear();
}

void HttpRequest::Send() {
  // A request runs once; later calls change nothing, even after a failure.
  if (sent_) return;
  sent_ = true;
  if (StartsWithNoCase(url_, "http://") || StartsWithNoCase(url_, "https://")) {
    if (!NetClient::Get().Add(*this)) Finish(true, 0, "cannot start the transfer");
    return;
  }
  if (StartsWithNoCase(url_, "asset://")) {
    fs::path rel = SafeAssetPath(std::string_view(url_).substr(8));
    if (rel.empty()) return Finish(true, 0, "asset address leaves the asset directory: " + url_);
    fs::path file = NetAssetRoot() / rel;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) return Finish(true, 0, "no such asset: " + rel.string());
    // When the size cannot be read, file_size returns the largest value of its type, so that case
    // is refused here as well.
    if (fs::file_size(file, ec) > limits_.maxBodyBytes)
      return Finish(true, 0, "asset larger than " + std::to_string(limits_.maxBodyBytes) + " bytes: " + rel.string());
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    // Tests in and not ss: copying an empty file sets the fail bit on ss alone, so an empty asset
    // still succeeds with an empty body.
    if (!in) return Finish(true, 0, "cannot read asset: " + rel.string());
    body = ss.str();
    return Finish(false, 200, "");
  }
  Finish(true, 0, "unsupported address (only http://, https:// and asset://): " + url_);
}

bool HttpRequest::IsDone() {
  // easy_ is null before Send and after the end, so polling is skipped then; a request never sent
  // stays not done.
  if (!done_ && easy_) NetClient::Get().Poll();
  return done_;
}

int HttpRequestsInFlight() { return NetClient::Get().InFlight(); }

}  // namespace engine
