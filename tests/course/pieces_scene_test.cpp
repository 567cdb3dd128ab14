// The "pieces" scene of the shipped content: a background laid by a Spawner and a reward-target
// holder that gives its rows their values at start.
#include "course/Reward_Targets.h"
#include "course/Spawner.h"
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "run/GameComponents.h"

#include <gtest/gtest.h>

#include <set>

using namespace engine;

TEST(PiecesScene, LaysItsBackgroundAndNamesItsTargets) {
  SetLogEcho(false);
  RegisterGameComponents();
  Runtime rt;
  LogCapture log;
  rt.LoadSceneNow("pieces");
  rt.Frame(1.0f / 30);
  auto* spawner = rt.scene.FindComponent<Spawner>();
  ASSERT_NE(spawner, nullptr);
  ASSERT_EQ(spawner->Panels().size(), 5u);
  // Road pieces 20 long: straight and turned pieces meet end to end from z -10 to 90.
  const float z[] = {-10, 30, 30, 70, 70};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(spawner->Panels()[i]->Position().z, z[i], 1e-4f) << i;
  auto* targets = rt.scene.FindComponent<Reward_Targets>();
  ASSERT_NE(targets, nullptr);
  std::set<std::string> names;
  for (const auto& t : targets->GetObject()->Children()) {
    names.insert(t->Name());
    const MaterialRef m = t->GetComponent<MeshRenderer>()->SharedMaterial();
    ASSERT_NE(m, nullptr);
    // Name "reward_N", material and label "xN".
    const std::string value = t->Name().substr(std::string("reward_").size());
    std::string label = "x";
    label += value;
    EXPECT_EQ(m->name, label);
    EXPECT_EQ(t->FindChild("text")->GetComponent<TextMesh>()->text, label);
  }
  EXPECT_EQ(names, (std::set<std::string>{"reward_1", "reward_2", "reward_3", "reward_5", "reward_10"}));
  EXPECT_EQ(log.Count(LogLevel::Error), 0);
  EXPECT_EQ(log.Count(LogLevel::Warning), 0);
  SetLogEcho(true);
}
