/*
 * Runs HttpRequest against servers on the loopback address and checks the flags, status, body and
 * error text it ends with. The usual path is to start a server with scripted replies, build a
 * request on its address, call Send, poll IsDone until it holds, and only then read the results.
 * Two failures are kept apart: httpError means the server answered with an error status,
 * networkError that no acceptable answer was obtained. Refused addresses and asset reads are
 * settled by the time Send returns, so those tests do not poll.
 */
#include "engine/net/net.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/app/runtime.h"
#include "support/local_http_server.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

using namespace engine;
using testing_support::LocalHttpServer;
using testing_support::Reply;

namespace {

// Polls like a frame loop would, with a real-time limit so a fault fails instead of hanging.
bool PollUntilDone(HttpRequest& r, int limitMs = 10000) {
  // The steady clock keeps the deadline right even if the system time is changed during the wait.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  while (!r.IsDone()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace

TEST(HttpRequest, FlagsAndBodyFollowTheServersAnswer) {
  struct Case {
    int status;
    std::string body;
    bool httpError;
  } cases[] = {
      {200, "Ads enabled\n1\n", false},
      {204, "", false},
      {404, "not here", true},  // the body of an error answer is kept
      {500, "", true},
      {503, "busy", true},
  };
  for (const Case& c : cases) {
    LocalHttpServer server({{c.status, c.body}});
    ASSERT_TRUE(server.Ok());
    HttpRequest r(server.Url());
    r.Send();
    ASSERT_TRUE(PollUntilDone(r)) << c.status;
    EXPECT_FALSE(r.networkError) << c.status;
    EXPECT_EQ(r.httpError, c.httpError) << c.status;
    EXPECT_EQ(r.responseCode, c.status);
    EXPECT_EQ(r.body, c.body) << c.status;
    // Error text is expected exactly when httpError is: 404 has some, 204 has none even though its
    // body is empty too.
    EXPECT_EQ(r.error.empty(), !c.httpError) << c.status;
  }
}

TEST(HttpRequest, RefusedConnectionIsANetworkErrorWithoutABody) {
  int port = testing_support::FreePort();
  ASSERT_GT(port, 0);
  HttpRequest r("http://127.0.0.1:" + std::to_string(port) + "/ads.txt");
  r.Send();
  ASSERT_TRUE(PollUntilDone(r));
  EXPECT_TRUE(r.networkError);
  EXPECT_FALSE(r.httpError);
  // Zero stands for no status, since no server answered.
  EXPECT_EQ(r.responseCode, 0);
  EXPECT_TRUE(r.body.empty());
  EXPECT_FALSE(r.error.empty());
}

TEST(HttpRequest, BodyBeyondTheLimitIsDroppedAndTheLimitItselfIsAccepted) {
  HttpLimits limits;
  limits.maxBodyBytes = 4096;
  // The limit is inclusive: 4096 > 4096 is false, so that body is kept whole, while 4097 bytes
  // leave an empty body rather than the first 4096.
  for (size_t size : {size_t{4096}, size_t{4097}, size_t{200000}}) {
    LocalHttpServer server({{200, std::string(size, 'a')}});
    ASSERT_TRUE(server.Ok());
    HttpRequest r(server.Url(), limits);
    r.Send();
    ASSERT_TRUE(PollUntilDone(r));
    bool tooLarge = size > limits.maxBodyBytes;
    EXPECT_EQ(r.networkError, tooLarge) << size;
    EXPECT_EQ(r.body.size(), tooLarge ? 0 : size) << size;
    if (tooLarge) {
      EXPECT_NE(r.error.find("larger than 4096"), std::string::npos) << r.error;
    }
  }
}

TEST(HttpRequest, FirstPollDoesNotWaitForASlowServer) {
  LocalHttpServer server({{200, "late", 300}});
  ASSERT_TRUE(server.Ok());
  HttpRequest r(server.Url());
  r.Send();
  EXPECT_FALSE(r.IsDone());  // a blocking poll would already hold the answer
  ASSERT_TRUE(PollUntilDone(r));
  EXPECT_EQ(r.body, "late");
}

TEST(HttpRequest, StalledServerIsAbandoned) {
  LocalHttpServer server({{200, "never in time", 2500}});
  ASSERT_TRUE(server.Ok());
  HttpLimits limits;
  limits.stallTimeoutMs = 1000;
  HttpRequest r(server.Url(), limits);
  r.Send();
  // The 2400 ms wait lies between the 1000 ms stall limit and the reply at 2500, so finishing in
  // time shows that the timeout ended the request, not the late answer.
  ASSERT_TRUE(PollUntilDone(r, 2400));
  EXPECT_TRUE(r.networkError);
}

TEST(HttpRequest, DroppingARequestInFlightEndsItsTransfer) {
  LocalHttpServer server({{200, "slow", 500}});
  ASSERT_TRUE(server.Ok());
  // Compared with a starting count instead of zero, so transfers left by other tests do not
  // matter.
  int before = HttpRequestsInFlight();
  {
    // The inner scope destroys the request while the server is still holding its reply; the count
    // is read right after.
    HttpRequest r(server.Url());
    r.Send();
    EXPECT_FALSE(r.IsDone());
    EXPECT_EQ(HttpRequestsInFlight(), before + 1);
  }
  EXPECT_EQ(HttpRequestsInFlight(), before);
}

TEST(HttpRequest, UnsupportedOrEscapingAddressesFailAtOnce) {
  // Asset paths may not leave the root: in config/../../ the first step up returns to the root and
  // the second goes above it.
  for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/ads.txt", "gopher://127.0.0.1/", "", "ads.txt",
                          "asset://../CMakeLists.txt", "asset://config/../../CMakeLists.txt", "asset:///etc/passwd",
                          "asset://", "asset://config\\..\\..\\x"}) {
    HttpRequest r(url);
    EXPECT_FALSE(r.IsDone()) << url;  // nothing happens before Send
    r.Send();
    EXPECT_TRUE(r.IsDone()) << url;
    EXPECT_TRUE(r.networkError) << url;
    EXPECT_TRUE(r.body.empty()) << url;
    EXPECT_FALSE(r.error.empty()) << url;
  }
}

TEST(HttpRequest, AssetAddressReadsBelowTheRuntimesAssetRoot) {
  namespace fs = std::filesystem;
  // The process id keeps test runs going on at the same time out of each other's directory.
  fs::path root = fs::temp_directory_path() / ("twinrun_net_assets_" + std::to_string(::getpid()));
  fs::create_directories(root / "config");
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // request reads it.
  std::ofstream(root / "config" / "ads.txt") << "AdsTime\n12\n";
  {
    Runtime rt({.assetRoot = root, .prefsFile = {}});
    HttpRequest found("asset://config/ads.txt");
    found.Send();
    ASSERT_TRUE(found.IsDone());
    EXPECT_FALSE(found.networkError);
    EXPECT_FALSE(found.httpError);
    EXPECT_EQ(found.body, "AdsTime\n12\n");

    HttpRequest missing("asset://config/none.txt");
    missing.Send();
    EXPECT_TRUE(missing.IsDone());
    EXPECT_TRUE(missing.networkError);
    EXPECT_NE(missing.error.find("config/none.txt"), std::string::npos) << missing.error;
  }
  fs::remove_all(root);
}

// HTTPS verifies the server against the shared certificate store: a certificate nobody signed
// is refused (the store is in use, and verification is on), and the answer arrives in frames.
TEST(HttpRequest, HttpsRefusesAServerItCannotVerify) {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  ASSERT_NE(key, nullptr);
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), 0);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, which makes the certificate self-signed.
  X509_set_issuer_name(cert, name);
  // Signing comes last because the signature covers the fields set above; X509_sign returns 0 on
  // failure.
  ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);
  {
    httplib::SSLServer server(cert, key);
    ASSERT_TRUE(server.is_valid());
    server.Get("/ads.txt", [](const httplib::Request&, httplib::Response& res) { res.set_content("Ads enabled\n1\n", "text/plain"); });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread t([&] { server.listen_after_bind(); });
    HttpRequest r("https://127.0.0.1:" + std::to_string(port) + "/ads.txt");
    r.Send();
    // An ASSERT here would return with the thread still joinable, and its destructor would end the
    // whole test program.
    EXPECT_TRUE(PollUntilDone(r));
    EXPECT_TRUE(r.networkError);
    EXPECT_TRUE(r.body.empty());
    // Any connection failure sets networkError, so the text is what ties this one to the
    // certificate.
    EXPECT_NE(r.error.find("certificate"), std::string::npos) << r.error;
    // Stopping makes the listening call return; without it the join would wait forever.
    server.stop();
    t.join();
  }
  X509_free(cert);
  EVP_PKEY_free(key);
}
