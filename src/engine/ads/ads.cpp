/*
 * Parses advert settings from text and plays the part of an advert service using timers alone.
 * Adverts hand their LoadAd and Show calls to a shared Core, which keeps countdowns, the one
 * full-screen advert and a queue of pending handlers. Step moves the countdowns on and then
 * delivers the queue, so callbacks come from there and not from Show or Close. AdsSystem owns the
 * service for a runtime and steps it after each update.
 */
#include "engine/ads/ads.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <initializer_list>
#include <utility>

#include "engine/app/runtime.h"
#include "engine/math/math.h"
#include "engine/time/time.h"

namespace engine {

// ---- Settings text ----------------------------------------------------------------------------
namespace {

// The result is a view into the input, so it lives no longer than that text. Input of blanks alone
// gives an empty view; past that test a last non-blank character must exist.
std::string_view Trim(std::string_view s) {
  const char* ws = " \t\r\n";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

// Joins pieces by appending (GCC 12 at -O3 warns wrongly on chains of operator+ here).
std::string Join(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out.append(p);
  return out;
}

// An empty result means the text is neither form, which the caller must tell apart from false.
// Matching is case-sensitive.
std::optional<bool> ParseFlag(std::string_view v) {
  if (v == "1" || v == "true") return true;
  if (v == "0" || v == "false") return false;
  return std::nullopt;
}

}  // namespace

// Works on a copy and writes it back only at the end, so an error in a late entry discards the
// earlier ones too. Entries apply from left to right: "fill=0,fillBanner=1" leaves only banners
// filling, while the reverse order leaves none.
bool ParseTestAdsSettings(std::string_view text, TestAdsSettings& settings, std::string& error) {
  TestAdsSettings s = settings;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t comma = text.find(',', pos);
    std::string_view entry =
        Trim(text.substr(pos, comma == std::string_view::npos ? std::string_view::npos : comma - pos));
    // The last entry moves pos one beyond the size, which ends the loop. A trailing comma leaves
    // pos equal to the size, giving one more empty entry that is skipped; empty text likewise
    // succeeds and changes nothing.
    pos = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    if (entry.empty()) continue;
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos) {
      error = Join({"'", entry, "' is not key=value"});
      return false;
    }
    std::string_view key = Trim(entry.substr(0, eq)), value = Trim(entry.substr(eq + 1));
    // At most one of flag and seconds is set. "fill" matches neither and is handled by name,
    // because it writes three flags.
    bool* flag = key == "fillBanner"         ? &s.fillBanner
                 : key == "fillInterstitial" ? &s.fillInterstitial
                 : key == "fillRewarded"     ? &s.fillRewarded
                 : key == "closeEarly"       ? &s.closeEarly
                 : key == "failShow"         ? &s.failShow
                                             : nullptr;
    float* seconds = key == "initDelay"      ? &s.initDelay
                     : key == "loadDelay"    ? &s.loadDelay
                     : key == "showDuration" ? &s.showDuration
                                             : nullptr;
    if (key == "fill" || flag) {
      auto b = ParseFlag(value);
      if (!b) {
        error = Join({"'", entry, "': expected 0 or 1"});
        return false;
      }
      if (flag)
        *flag = *b;
      else
        s.fillBanner = s.fillInterstitial = s.fillRewarded = *b;
    } else if (seconds) {
      auto f = ParseFloat(value);
      // The finite test also stops NaN, which the comparison with 0 would let through.
      if (!f || !std::isfinite(*f) || *f < 0) {
        error = Join({"'", entry, "': expected seconds, 0 or more"});
        return false;
      }
      *seconds = *f;
    } else {
      error = Join({"unknown key '", key, "'"});
      return false;
    }
  }
  settings = s;
  return true;
}

// ---- Test service internals -------------------------------------------------------------------
namespace {

// Load state common to the three kinds. loadLeft counts only while loading is true; hidden, size
// and position matter to banners alone.
struct TestAd {
  TestAd(AdKind k, std::string id) : kind(k), unitId(std::move(id)) {}
  AdKind kind;
  std::string unitId;
  float loadLeft = 0;
  bool loading = false, loaded = false, hidden = false;
  AdSize size;
  AdPosition position = AdPosition::Bottom;
};

}  // namespace

// State shared between the service and its adverts. The service owns it and adverts hold it
// weakly, so an advert that outlives the service turns LoadAd and Show into no-ops. The weak link
// also avoids an ownership cycle, since a queued event or a showing advert holds the advert
// strongly.
struct TestAdsService::Core {
  TestAdsSettings* settings = nullptr;
  struct PendingInit {
    float timeLeft;
    std::function<void()> done;
  };
  // An event keeps its advert alive until delivered, so a dropped advert still reports its close.
  struct Event {
    std::shared_ptr<void> keepAlive;
    std::function<void()>* handler;
  };
  // The raw pointers lead into the advert that keepAlive holds, so they stay valid for as long as
  // this record does.
  struct Showing {
    std::shared_ptr<void> keepAlive;
    TestAd* ad;
    float duration, timeLeft;
    std::function<void()>* closed;
    std::function<void()>* reward;  // null for interstitials
  };
  std::vector<PendingInit> inits;
  // Watched without ownership: dropping the last outside reference ends an advert, unless an event
  // or showing still holds it.
  std::vector<std::pair<std::weak_ptr<void>, TestAd*>> ads;
  std::vector<Event> events;
  std::optional<Showing> showing;
  int initCount = 0;
  // Indexed by AdKind. Banners do not go through Show, so their entry stays 0.
  int showCount[3] = {0, 0, 0};

  bool Fill(AdKind k) const {
    switch (k) {
      case AdKind::Banner:
        return settings->fillBanner;
      case AdKind::Interstitial:
        return settings->fillInterstitial;
      case AdKind::Rewarded:
        return settings->fillRewarded;
    }
    return false;
  }
  // Loading again restarts the full delay and gives up an advert that was already loaded.
  void Load(TestAd& ad) {
    ad.loading = true;
    ad.loaded = false;
    ad.loadLeft = settings->loadDelay;
  }
  void Queue(std::shared_ptr<void> keep, std::function<void()>* handler) {
    events.push_back({std::move(keep), handler});
  }
  // Puts a full-screen advert up, or reports that it cannot be shown.
  void Show(std::shared_ptr<void> keep, TestAd& ad, std::function<void()>* closed, std::function<void()>* failed,
            std::function<void()>* reward) {
    // Decided before the flags are cleared. A load is used up either way, so even a refused Show
    // needs a new LoadAd before the next try.
    bool ok = ad.loaded && !showing && !settings->failShow;
    ad.loaded = false;
    ad.loading = false;
    if (!ok) {
      Queue(std::move(keep), failed);
      return;
    }
    ++showCount[static_cast<int>(ad.kind)];
    showing = Showing{std::move(keep), &ad, settings->showDuration, settings->showDuration, closed, reward};
  }
  // Does nothing when no advert is up. The record is moved out and cleared first, which frees the
  // screen before any handler runs; the queued events then keep the advert alive. Reward is queued
  // ahead of closed to fix their order.
  void Close(bool rewarded) {
    if (!showing) return;
    Showing s = std::move(*showing);
    showing.reset();
    if (rewarded && s.reward) Queue(s.keepAlive, s.reward);
    Queue(s.keepAlive, s.closed);
  }
};

namespace {

// Hide only sets a flag, and a running load carries on. A banner hidden while loading therefore
// stays off screen when the load ends, until another LoadAd clears the flag.
class TestBanner final : public BannerView {
 public:
  TestBanner(std::weak_ptr<TestAdsService::Core> core, TestAd ad) : core_(std::move(core)), ad(std::move(ad)) {}
  void LoadAd(const AdRequest&) override {
    if (auto c = core_.lock()) {
      ad.hidden = false;
      c->Load(ad);
    }
  }
  void Hide() override { ad.hidden = true; }
  std::weak_ptr<TestAdsService::Core> core_;
  TestAd ad;
};

// Must be owned by a shared_ptr, because Show passes shared_from_this to keep the advert alive
// until its handler has run.
class TestInterstitial final : public InterstitialAd, public std::enable_shared_from_this<TestInterstitial> {
 public:
  TestInterstitial(std::weak_ptr<TestAdsService::Core> core, TestAd ad) : core_(std::move(core)), ad(std::move(ad)) {}
  void LoadAd(const AdRequest&) override {
    if (auto c = core_.lock(); c && !destroyed_) c->Load(ad);
  }
  bool IsLoaded() const override { return ad.loaded && !destroyed_; }
  void Show() override {
    if (auto c = core_.lock()) {
      // A destroyed advert takes the refusal path, so its caller still hears closed. Closed is
      // passed for both outcomes, as this kind has no failure event.
      if (destroyed_) ad.loaded = false;
      c->Show(shared_from_this(), ad, &onAdClosed, &onAdClosed, nullptr);
    }
  }
  // Final: later LoadAd calls are ignored. An advert already on screen is not taken down and still
  // reports its close.
  void Destroy() override {
    destroyed_ = true;
    ad.loaded = ad.loading = false;
  }
  std::weak_ptr<TestAdsService::Core> core_;
  TestAd ad;
  bool destroyed_ = false;
};

class TestRewarded final : public RewardedAd, public std::enable_shared_from_this<TestRewarded> {
 public:
  TestRewarded(std::weak_ptr<TestAdsService::Core> core, TestAd ad) : core_(std::move(core)), ad(std::move(ad)) {}
  void LoadAd(const AdRequest&) override {
    if (auto c = core_.lock()) c->Load(ad);
  }
  bool IsLoaded() const override { return ad.loaded; }
  void Show() override {
    if (auto c = core_.lock()) c->Show(shared_from_this(), ad, &onAdClosed, &onAdFailedToShow, &onUserEarnedReward);
  }
  std::weak_ptr<TestAdsService::Core> core_;
  TestAd ad;
};

}  // namespace

// ---- Test service -----------------------------------------------------------------------------
TestAdsService::TestAdsService(TestAdsSettings s) : settings(s), core_(std::make_shared<Core>()) {
  // Points at the public member rather than a copy, so a change to settings between calls is seen
  // by the next load or show.
  core_->settings = &settings;
}
TestAdsService::~TestAdsService() = default;

// Each call gets its own countdown and callback. Even a delay of 0 waits for the next Step.
void TestAdsService::Initialize(std::function<void()> onInitialized) {
  ++core_->initCount;
  core_->inits.push_back({settings.initDelay, std::move(onInitialized)});
}

std::shared_ptr<BannerView> TestAdsService::CreateBanner(const std::string& unitId, AdSize size, AdPosition position) {
  auto b = std::make_shared<TestBanner>(core_, TestAd{AdKind::Banner, unitId});
  b->ad.size = size;
  b->ad.position = position;
  core_->ads.emplace_back(b, &b->ad);
  return b;
}

std::shared_ptr<InterstitialAd> TestAdsService::CreateInterstitial(const std::string& unitId) {
  auto a = std::make_shared<TestInterstitial>(core_, TestAd{AdKind::Interstitial, unitId});
  core_->ads.emplace_back(a, &a->ad);
  return a;
}

std::shared_ptr<RewardedAd> TestAdsService::CreateRewarded(const std::string& unitId) {
  auto a = std::make_shared<TestRewarded>(core_, TestAd{AdKind::Rewarded, unitId});
  core_->ads.emplace_back(a, &a->ad);
  return a;
}

// Runs in a fixed order: initialisation timers, loads, the showing advert, then delivery. A close
// that falls due here is therefore delivered in the same step, while one requested between steps
// waits for the next.
void TestAdsService::Step(float dt) {
  Core& c = *core_;
  // Initialisations that are due call back in the delivery below, in request order.
  std::vector<std::function<void()>> initsDone;
  for (auto it = c.inits.begin(); it != c.inits.end();) {
    it->timeLeft -= dt;
    if (it->timeLeft <= 0) {
      initsDone.push_back(std::move(it->done));
      it = c.inits.erase(it);
    } else {
      ++it;
    }
  }

  // Expired entries go first, because the loop below follows the raw pointers.
  std::erase_if(c.ads, [](auto& a) { return a.first.expired(); });
  for (auto& [weak, ad] : c.ads) {
    if (!ad->loading) continue;
    ad->loadLeft -= dt;
    if (ad->loadLeft <= 0) {
      ad->loading = false;
      // The fill setting is read when the load ends, not when it starts. With a delay of 1 and
      // steps of 0.5, that is the second step. An unfilled load just stops, without an event.
      ad->loaded = c.Fill(ad->kind);
    }
  }

  if (c.showing) {
    c.showing->timeLeft -= dt;
    // With a duration of 5, an early close comes once 2.5 or less is left. A single step that
    // crosses both the halfway point and the end fails the last test and counts as watched in
    // full, with its reward.
    if (settings.closeEarly && c.showing->timeLeft <= c.showing->duration * 0.5f && c.showing->timeLeft > 0)
      c.Close(false);
    else if (c.showing->timeLeft <= 0)
      c.Close(true);
  }

  // Handlers may show, load or drop adverts: what they queue waits for the next step.
  auto events = std::move(c.events);
  // A moved-from vector has no guaranteed content, so it is emptied explicitly before handlers
  // queue new events.
  c.events.clear();
  for (auto& done : initsDone)
    if (done) done();
  for (auto& e : events) {
    // The handler is looked up at delivery, so one bound after Show is still called, and an
    // unbound one is skipped.
    if (!e.handler || !*e.handler) continue;
    auto handler = *e.handler;  // the handler may rebind or drop its advert
    handler();
  }
}

std::optional<ShownAd> TestAdsService::Showing() const {
  if (!core_->showing) return std::nullopt;
  return ShownAd{core_->showing->ad->kind, core_->showing->ad->unitId, std::max(0.0f, core_->showing->timeLeft)};
}

// Only queues the closed event; the handler runs in the next Step.
void TestAdsService::CloseShowing() { core_->Close(false); }

std::vector<ShownBanner> TestAdsService::VisibleBanners() const {
  std::vector<ShownBanner> out;
  for (auto& [weak, ad] : core_->ads)
    if (ad->kind == AdKind::Banner && !weak.expired() && ad->loaded && !ad->hidden)
      out.push_back({ad->unitId, ad->size, ad->position});
  return out;
}

bool TestAdsService::AnyBannerVisible() const {
  for (auto& [weak, ad] : core_->ads)
    if (ad->kind == AdKind::Banner && !weak.expired() && ad->loaded && !ad->hidden) return true;
  return false;
}

int TestAdsService::InitializeCount() const { return core_->initCount; }
int TestAdsService::ShowCount(AdKind kind) const { return core_->showCount[static_cast<int>(kind)]; }

// ---- The runtime's service --------------------------------------------------------------------
namespace {

class AdsSystem final : public System {
 public:
  // Ignores the delta passed in and uses unscaled time, so adverts keep running when game time is
  // slowed or stopped.
  void PostUpdate(float) override { service.Step(UnscaledDeltaTime()); }
  TestAdsService service;
};

AdsSystem& SystemOf(Runtime& rt) {
  auto* s = rt.GetSystem<AdsSystem>();
  assert(s && "the runtime has no ads system: Runtime's constructor adds MakeAdsSystem()");
  return *s;
}

}  // namespace

std::unique_ptr<System> MakeAdsSystem() { return std::make_unique<AdsSystem>(); }
// Looked up in the current runtime on each call, so a reference kept from one runtime does not
// follow a switch to another.
AdsService& Ads() { return SystemOf(CurrentRuntime()).service; }
TestAdsService* TestAds() { return &SystemOf(CurrentRuntime()).service; }

}  // namespace engine
