// Spawner on a bare runtime: the chain of z positions, the turned panels and the templates used,
// for one, two and three templates of different lengths.
#include "course/Spawner.h"

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "run/GameComponents.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace engine;

namespace {

struct SpawnerTest : ::testing::Test {
  Runtime rt{RuntimeDesc{.assetRoot = TWINRUN_FIXTURES, .prefsFile = {}}};
  std::vector<std::unique_ptr<Object>> templates;
  void SetUp() override { RegisterGameComponents(); }

  // Inert templates named p0, p1 … with these local z scales.
  std::vector<Ref<Object>> Templates(const std::vector<float>& zScales) {
    std::vector<Ref<Object>> out;
    for (float s : zScales) {
      std::string name = "p";
      name += std::to_string(templates.size());
      templates.push_back(MakeDetachedObject(name));
      templates.back()->SetLocalScale({1, 1, s});
      out.emplace_back(templates.back().get());
    }
    return out;
  }
  Spawner* Make(std::vector<Ref<Object>> tmpl, int count, Vec3 at = {0, 0, 0}) {
    Object* o = CreateObject("spawner");
    o->SetPosition(at);
    auto* s = o->AddComponent<Spawner>();
    s->pBG_Pannels = std::move(tmpl);
    s->PanelCount = count;
    rt.Frame(1.0f / 30);
    return s;
  }
  static bool Turned(const Object* o) { return std::abs(o->EulerAngles().y - 180) < 1e-3f; }
};

struct Laid { float z; bool turned; const char* from; };

TEST_F(SpawnerTest, PanelsChainAlongZAndEverySecondIsTurned) {
  struct Case {
    std::vector<float> scales;
    std::vector<Laid> laid;
  };
  const Case cases[] = {
      // One template: always it; the worked example of the defaults.
      {{1}, {{-10, false, "p"}, {10, true, "p"}, {10, false, "p"}, {30, true, "p"}, {30, false, "p"}}},
      // Two: the first panel uses template 1; a turned panel moves on by its own length, the
      // straight one after it steps back by that length.
      {{1, 2}, {{-10, false, "p1"}, {20, true, "p0"}, {20, false, "p1"}, {50, true, "p0"}, {50, false, "p1"}}},
      // Three, used 1, 2, 0, 1, 2.
      {{1, 2, 0.5f}, {{-10, false, "p1"}, {15, true, "p2"}, {15, false, "p0"}, {45, true, "p1"}, {45, false, "p2"}}},
  };
  for (const Case& c : cases) {
    templates.clear();
    Spawner* s = Make(Templates(c.scales), 5);
    SCOPED_TRACE(c.scales.size());
    ASSERT_EQ(s->Panels().size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
      const Object* p = s->Panels()[i].Get();
      EXPECT_NEAR(p->Position().z, c.laid[i].z, 1e-4f) << i;
      EXPECT_EQ(p->Position().x, 0);
      EXPECT_EQ(Turned(p), c.laid[i].turned) << i;
      EXPECT_EQ(p->Name().rfind(c.laid[i].from, 0), 0u) << i << ": " << p->Name();
      EXPECT_EQ(p->Parent(), s->Holder());
    }
    Destroy(s->GetObject());
    rt.Frame(1.0f / 30);
  }
}

TEST_F(SpawnerTest, HolderSitsAtTheOriginUnderTheSpawnerAndZeroPanelsLayNone) {
  Spawner* s = Make(Templates({1}), 0, {5, 2, 7});
  ASSERT_NE(s->Holder(), nullptr);
  EXPECT_EQ(s->Holder()->Name(), "BG_Parent");
  EXPECT_EQ(s->Holder()->Parent(), s->GetObject());
  EXPECT_EQ(s->Holder()->Position(), Vec3(0, 0, 0)) << "world origin, kept when parented";
  EXPECT_EQ(s->Holder()->ChildCount(), 0);
  Spawner* moved = Make(Templates({1}), 1, {5, 2, 7});
  EXPECT_EQ(moved->Panels()[0]->Position(), Vec3(0, 0, -10)) << "world positions, whatever the spawner's";
}

TEST_F(SpawnerTest, NoTemplatesIsReported) {
  LogCapture log;
  Spawner* s = Make({}, 3);
  EXPECT_TRUE(s->Panels().empty());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no panel templates"));
}

// A count no background needs (bad content) is cut to the limit with a warning, not laid for ever.
TEST_F(SpawnerTest, AHugePanelCountIsCutToTheLimitWithAWarning) {
  LogCapture log;
  Spawner* s = Make(Templates({1, 2}), 2000000000);
  EXPECT_EQ(s->Panels().size(), static_cast<size_t>(Spawner::kMaxPanels));
  EXPECT_EQ(s->PanelCount, Spawner::kMaxPanels);
  EXPECT_TRUE(log.Contains(LogLevel::Warning, "PanelCount 2000000000 is more than 1000")) << log.Count(LogLevel::Warning);
}

}  // namespace
