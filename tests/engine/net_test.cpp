#include "engine/net/net.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/app/runtime.h"
#include "support/local_http_server.h"

using namespace engine;
using testing_support::LocalHttpServer;
using testing_support::Reply;

namespace {

// Polls like a frame loop would, with a real-time limit so a fault fails instead of hanging.
bool PollUntilDone(HttpRequest& r, int limitMs = 10000) {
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
  EXPECT_EQ(r.responseCode, 0);
  EXPECT_TRUE(r.body.empty());
  EXPECT_FALSE(r.error.empty());
}

TEST(HttpRequest, BodyBeyondTheLimitIsDroppedAndTheLimitItselfIsAccepted) {
  HttpLimits limits;
  limits.maxBodyBytes = 4096;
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
  ASSERT_TRUE(PollUntilDone(r, 2400));
  EXPECT_TRUE(r.networkError);
}

TEST(HttpRequest, DroppingARequestInFlightEndsItsTransfer) {
  LocalHttpServer server({{200, "slow", 500}});
  ASSERT_TRUE(server.Ok());
  int before = HttpRequestsInFlight();
  {
    HttpRequest r(server.Url());
    r.Send();
    EXPECT_FALSE(r.IsDone());
    EXPECT_EQ(HttpRequestsInFlight(), before + 1);
  }
  EXPECT_EQ(HttpRequestsInFlight(), before);
}

TEST(HttpRequest, UnsupportedOrEscapingAddressesFailAtOnce) {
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
  fs::path root = fs::temp_directory_path() / ("twinrun_net_assets_" + std::to_string(::getpid()));
  fs::create_directories(root / "config");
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
