/*
 * Downloads a text of settings, writes the values it names into one record and hands that record
 * to the subscribers. LoadConfig starts the FetchConfig loop, which sends a request, waits for it,
 * parses a good answer and raises the event. Values the text does not name keep what the record
 * already held. Handlers have to subscribe before a good answer arrives: it is parsed only if
 * there is a subscriber, and the loop ends after it either way.
 */
#include "services/AdsConfigProvider.h"

#include <algorithm>
#include <memory>

#include "engine/log/log.h"
#include "engine/math/math.h"

namespace Ads {
using engine::AppInfo;

namespace {

constexpr float kRetrySeconds = 30;

// Carriage returns count as space, so a file with CRLF line ends still matches its keys. The
// result is a view into the input and must not outlive it.
std::string_view Trim(std::string_view s) {
  const char* ws = " \t\r\n\v\f";
  size_t b = s.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(ws) - b + 1);
}

enum class KeyKind { AdsEnabled, AdsTime, Banner, Interstitial, Rewarded };
struct KeyDef {
  std::string_view name;
  KeyKind kind;
  int platform;  // -1 every platform, else the AppInfo::Platform it applies on
};
constexpr int kAndroid = static_cast<int>(AppInfo::Platform::Android);
constexpr int kIPhone = static_cast<int>(AppInfo::Platform::IPhone);
// Platform variants share a kind and so write the same field; the platform column decides which of
// them counts. Names must match exactly, including case.
constexpr KeyDef kKeys[] = {
    {"Ads enabled", KeyKind::AdsEnabled, -1},
    {"AdsTime", KeyKind::AdsTime, -1},
    {"Banner", KeyKind::Banner, kAndroid},
    {"Interstitial", KeyKind::Interstitial, kAndroid},
    {"Rewarded Video", KeyKind::Rewarded, kAndroid},
    {"Banner (iOS)", KeyKind::Banner, kIPhone},
    {"Interstitial (iOS)", KeyKind::Interstitial, kIPhone},
    {"Rewarded Video (iOS)", KeyKind::Rewarded, kIPhone},
};

const KeyDef* FindKey(std::string_view line) {
  for (const KeyDef& k : kKeys)
    if (k.name == line) return &k;
  return nullptr;
}

// A server's text as it may appear in a log line: short, one line, no control bytes.
std::string ForLog(std::string_view v) {
  constexpr size_t kMax = 64;
  std::string out = DecodeAscii(v.substr(0, kMax));
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  // Tested on the uncut input, so the dots appear only when something was dropped.
  if (v.size() > kMax) out += "...";
  return out;
}

}  // namespace

// Works byte by byte and keeps the length, so a two-byte UTF-8 character becomes two question
// marks.
std::string DecodeAscii(std::string_view bytes) {
  std::string out(bytes);
  for (char& c : out)
    if (static_cast<unsigned char>(c) > 0x7F) c = '?';
  return out;
}

AdsConfigProvider::AdsConfigProvider(const AdsConfigProvider& o)
    : ComponentOf(o), configUrl(o.configUrl), config(o.config) {}

void AdsConfigProvider::Fields(engine::FieldVisitor& v) {
  v.Field("configUrl", configUrl);
  // The defaults of the record, delivered until a text names other values.
  v.Field("AdsEnabled", config.AdsEnabled);
  v.Field("AdsTime", config.AdsTime);
  v.Field("BannerId", config.BannerId);
  v.Field("InterstitialId", config.InterstitialId);
  v.Field("RewardedId", config.RewardedId);
}

void AdsConfigProvider::Methods(engine::MethodTable& t) {
  t.Add("LoadConfig", [this] { LoadConfig(); });
  t.AddRoutine("FetchConfig", [this] { return FetchConfig(); });
}

// Ids count up from 1 on each provider and are not reused, so an id is valid only on the provider
// that issued it.
int AdsConfigProvider::Subscribe(Handler h) {
  subscribers_.emplace_back(nextId_, std::move(h));
  return nextId_++;
}

void AdsConfigProvider::Unsubscribe(int id) {
  std::erase_if(subscribers_, [id](auto& s) { return s.first == id; });
}

// A handler removed by another one during this round is still called once more, since the round
// runs over the copy.
void AdsConfigProvider::Raise() {
  auto subscribers = subscribers_;  // a handler may unsubscribe
  for (auto& [id, h] : subscribers)
    if (h) h(config);
}

void AdsConfigProvider::LoadConfig() { StartRoutine(FetchConfig()); }

engine::Routine AdsConfigProvider::FetchConfig() {
  bool received = false;
  bool defaultsSent = false;
  std::unique_ptr<engine::HttpRequest> request;
  for (;;) {
    std::string url = DecodeAscii(configUrl);
    request = std::make_unique<engine::HttpRequest>(url);
    request->Send();
    RequestWait wait{request.get()};
    // The lambda refers to the local wait, which holds a raw pointer to the request; both stay in
    // the coroutine's frame until the wait is over.
    co_await engine::WaitUntil{[&wait] { return wait.IsDone(); }};

    if (request->networkError) {
      engine::LogWarning("AdsConfig: no answer from " + url + ": " + request->error);
    } else if (request->httpError) {
      engine::LogWarning("AdsConfig: " + url + " answered " + request->error);
      // A server error delivers the record as it stands, once per loop, so subscribers can go on
      // with it while retries continue. A network error delivers nothing.
      if (!defaultsSent) {
        defaultsSent = true;
        Raise();
      }
    } else {
      received = true;
      if (HasSubscribers()) {
        ParseConfig(request->body);
        Raise();
      }
    }

    co_await engine::WaitSeconds{kRetrySeconds};
    request.reset();
    if (received) co_return;
  }
}

AdsConfig& AdsConfigProvider::ParseConfig(std::string_view text) {
  return ParseConfig(text, engine::Application().platform);
}

AdsConfig& AdsConfigProvider::ParseConfig(std::string_view text, AppInfo::Platform platform) {
  std::vector<std::string_view> lines;
  for (size_t pos = 0;;) {
    size_t lf = text.find('\n', pos);
    lines.push_back(text.substr(pos, lf == std::string_view::npos ? std::string_view::npos : lf - pos));
    if (lf == std::string_view::npos) break;
    pos = lf + 1;
  }

  for (size_t i = 0; i < lines.size(); ++i) {
    const KeyDef* key = FindKey(Trim(lines[i]));
    if (!key) continue;
    if (i + 1 >= lines.size()) {
      engine::LogWarning("AdsConfig: key \"" + std::string(key->name) + "\" on the last line has no value; ignored");
      break;
    }
    // Steps past the value before the platform check, so a value is not read as a key even when
    // its pair is for another platform.
    std::string value(Trim(lines[++i]));
    if (key->platform >= 0 && key->platform != static_cast<int>(platform)) continue;
    switch (key->kind) {
      case KeyKind::AdsEnabled:
        // Only 1 enables ads; 0 or 2 disables them, and a text that is no number leaves the
        // setting unchanged.
        if (auto n = engine::ParseInt(value))
          config.AdsEnabled = *n == 1;
        else
          engine::LogWarning("AdsConfig: \"Ads enabled\" value \"" + ForLog(value) + "\" is not a number; ignored");
        break;
      case KeyKind::AdsTime:
        if (auto f = engine::ParseFloat(value))
          config.AdsTime = *f;
        else
          engine::LogWarning("AdsConfig: \"AdsTime\" value \"" + ForLog(value) + "\" is not a number; ignored");
        break;
      case KeyKind::Banner:
        config.BannerId = value;
        break;
      case KeyKind::Interstitial:
        config.InterstitialId = value;
        break;
      case KeyKind::Rewarded:
        config.RewardedId = value;
        break;
    }
  }
  return config;
}

}  // namespace Ads
