// The remote ad configuration: a key line, then its value line, fetched over HTTP and retried
// every 30 s of game time until one answer has been parsed and delivered.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ads/ads.h"
#include "engine/app/runtime.h"
#include "engine/net/net.h"
#include "engine/scene/scene.h"
#include "engine/time/time.h"

namespace Ads {

struct AdsConfig {
  bool AdsEnabled = true;
  std::string InterstitialId = engine::kTestInterstitialUnitId;
  float AdsTime = 45;  // kept for the record; nothing reads it
  std::string BannerId = engine::kTestBannerUnitId;
  std::string RewardedId = engine::kTestRewardedUnitId;
  bool operator==(const AdsConfig&) const = default;
};

// Waits on a sent request; the routine polls it once per frame.
struct RequestWait {
  engine::HttpRequest* request = nullptr;
  bool IsDone() const { return request && request->IsDone(); }
};

class AdsConfigProvider final : public engine::ComponentOf<AdsConfigProvider> {
 public:
  static constexpr const char* kTypeName = "AdsConfigProvider";
  using Handler = std::function<void(const AdsConfig&)>;
  AdsConfigProvider() = default;
  AdsConfigProvider(const AdsConfigProvider& o);  // settings only; a copy has no subscribers

  void Fields(engine::FieldVisitor& v) override;
  void Methods(engine::MethodTable& t) override;

  int Subscribe(Handler h);  // OnConfigReceived; returns an id for Unsubscribe
  void Unsubscribe(int id);
  bool HasSubscribers() const { return !subscribers_.empty(); }

  engine::Routine FetchConfig();                  // one fetch loop; start it on this provider
  void LoadConfig();                              // starts FetchConfig here
  AdsConfig& ParseConfig(std::string_view text);  // for the running platform
  AdsConfig& ParseConfig(std::string_view text, engine::AppInfo::Platform platform);

  std::string configUrl = "asset://config/ads_config.txt";  // ASCII address of the text
  AdsConfig config;                                         // the record every parse writes into

 private:
  void Raise();  // OnConfigReceived(config)
  std::vector<std::pair<int, Handler>> subscribers_;
  int nextId_ = 1;
};

// Non-ASCII bytes become "?", as an ASCII decoder does.
std::string DecodeAscii(std::string_view bytes);

}  // namespace Ads
