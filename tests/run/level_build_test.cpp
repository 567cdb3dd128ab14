// The level build around the course: roots, colour sets, and the scenery panels' chain.
#include "run/course_fixture.h"

#include <cmath>
#include <functional>

using namespace engine;

namespace {
// Builds small courses from a segment string and reads the result off the controller: root
// objects, colours copied to the camera and scenery materials, and the chain of scenery panels. A
// test changes gm's settings first and then calls Build, which reads them. The panel tests follow
// two pieces of state, the envPanels list, ordered front to back, and the envSpawned counter,
// which picks the template and carries on across a continue.
class LevelBuild : public CourseTest {
 protected:
  // The camera has to exist and carry the MainCamera tag before a test builds, because the level's
  // background colour is read back from it.
  LevelBuild() {
    Object* cam = CreateObject("cam");
    cam->SetTag("MainCamera");
    camera = cam->AddComponent<Camera>();
  }
  Camera* camera = nullptr;
};

// The slice count starts at a stale 4, so the 0 at the end shows that the build itself resets it.
TEST_F(LevelBuild, RootsHangUnderTheController) {
  GameManager::Sliced_Current = 4;
  Build("r1");
  ASSERT_NE(Root(), nullptr);
  EXPECT_EQ(Root()->Name(), "BG_Parent");
  EXPECT_EQ(Root()->Parent(), gm->GetObject());
  EXPECT_EQ(Root()->Child(0), gm->Env_Parent.Get());
  EXPECT_EQ(gm->Env_Parent->Name(), "Env_Parent");
  EXPECT_EQ(GameManager::Sliced_Current, 0);
}

// The index is the level modulo the size of each list, taken separately: level 3 with 4
// backgrounds and 2 sceneries gives 3 and 1. Negative levels wrap upwards, so -1 with 3 sets gives
// 2 and not an index below zero.
TEST_F(LevelBuild, ColourSetFollowsTheLevel) {
  struct Case {
    int level, backgrounds, sceneries;
    int bg, env;
  } cases[] = {{7, 3, 3, 1, 1}, {9, 3, 3, 0, 0}, {3, 4, 2, 3, 1}, {0, 4, 2, 0, 0}, {-1, 3, 3, 2, 2}, {5, 1, 1, 0, 0}};
  const char* bgs[] = {"fx_bg0", "fx_bg1", "fx_bg2", "fx_bg3"};
  for (const Case& c : cases) {
    SCOPED_TRACE("level " + std::to_string(c.level));
    gm->bg_Colors.clear();
    for (int i = 0; i < c.backgrounds; ++i) gm->bg_Colors.push_back(rt.assets.Material(bgs[i]));
    gm->envir_Colors.clear();
    // Scenery sets of distinct colours, made here so each index is recognisable.
    for (int i = 0; i < c.sceneries; ++i) {
      auto m = std::make_shared<Material>();
      m->name = "env" + std::to_string(i);
      m->SetMainColor({0.1f * static_cast<float>(i), 0.5f, 0.5f, 1});
      m->SetColor("_HeightFogColor", {0.5f, 0.1f * static_cast<float>(i), 0.5f, 1});
      gm->envir_Colors.push_back(m);
    }
    // Put back for each case, since the build before it left the queue at 0 and an unchanged value
    // would prove nothing.
    gm->EnvirMat->renderQueue = 2000;
    Build("r1", c.level);
    EXPECT_EQ(camera->background, gm->bg_Colors[static_cast<size_t>(c.bg)]->GetColor("_Tint"));
    const MaterialRef& env = gm->envir_Colors[static_cast<size_t>(c.env)];
    EXPECT_EQ(gm->EnvirMat->MainColor(), env->MainColor());
    EXPECT_EQ(gm->EnvirMat->GetColor("_EmissionColor"), env->MainColor());
    EXPECT_EQ(gm->EnvirMat->GetColor("_HeightFogColor"), env->GetColor("_HeightFogColor"));
    EXPECT_EQ(gm->EnvirMat->renderQueue, 0);
    EXPECT_EQ(gm->EnvirMat_rew->MainColor(), env->MainColor());
    EXPECT_EQ(gm->EnvirMat_rew->GetColor("_HeightFogColor"), env->GetColor("_HeightFogColor"));
    EXPECT_EQ(gm->EnvirMat_rew->renderQueue, 2001);
  }
}

// A missing material costs only its colours: the error is logged and the build goes on to lay the
// single road panel of "r1".
TEST_F(LevelBuild, MissingColourMaterialsAreReportedAndTheCourseIsStillBuilt) {
  struct Case {
    const char* what;
    std::function<void()> setup;
    const char* error;
  } cases[] = {
      {"no background sets", [&] { gm->bg_Colors.clear(); }, "bg_Colors is empty"},
      {"no scenery sets", [&] { gm->envir_Colors.clear(); }, "envir_Colors is empty"},
      {"no scenery material", [&] { gm->EnvirMat = nullptr; }, "EnvirMat or EnvirMat_rew is not set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Configure runs before the case's setup, so that the setting taken away is still absent when
    // Build reads it.
    Configure();
    c.setup();
    Build("r1");
    EXPECT_TRUE(log.Contains(LogLevel::Error, c.error));
    EXPECT_EQ(gm->roadPanels.size(), 1u);
  }
}

// Panels are 50 apart, from -15. The counter goes up before it picks, so three templates come out
// as 1, 2 and then 3 mod 3 = 0.
TEST_F(LevelBuild, ScenicChainStartsBelowTheCourseAndTakesTemplatesInTurn) {
  Build("r1");
  ASSERT_EQ(gm->envPanels.size(), 3u);
  const float zs[] = {-15, 35, 85};
  const char* names[] = {"fx_env_1(Clone)", "fx_env_2(Clone)", "fx_env_0(Clone)"};
  for (size_t i = 0; i < 3; ++i) {
    Object* p = gm->envPanels[i].Get();
    EXPECT_EQ(p->Parent(), gm->Env_Parent.Get());
    EXPECT_EQ(p->Name(), names[i]);
    EXPECT_FLOAT_EQ(p->Position().x, 0);
    EXPECT_FLOAT_EQ(p->Position().y, -175.2f);
    EXPECT_FLOAT_EQ(p->Position().z, zs[i]);
    // A quarter turn about the vertical axis, nothing else.
    Vec3 fwd = p->Forward();
    EXPECT_NEAR(fwd.y, 0, 1e-5);
    // The two parts add up to 1 only when the panel faces along an axis; a turn of 45 degrees
    // would give about 1.41.
    EXPECT_NEAR(std::abs(fwd.x) + std::abs(fwd.z), 1, 1e-5);
  }
  EXPECT_EQ(gm->envSpawned, 3);
}

// Twelve fixed seeds with three panels each give 36 draws, and the outcome repeats from run to
// run.
TEST_F(LevelBuild, QuarterTurnsAreAllDrawn) {
  bool seen[4] = {};
  for (uint64_t seed = 1; seed <= 12; ++seed) {
    RandomSeed(seed);
    Build("r1");
    for (const Ref<Object>& p : gm->envPanels) {
      Vec3 f = p->Forward();
      // Numbers the facing 0 to 3 for +z, +x, -z and -x; comparing with 0.5 leaves room for
      // rounding in the rotation.
      int q = f.z > 0.5f ? 0 : f.x > 0.5f ? 1 : f.z < -0.5f ? 2 : 3;
      seen[q] = true;
    }
  }
  for (bool s : seen) EXPECT_TRUE(s);
}

// The same object is moved, not replaced, so its name and envSpawned stay as they were. It lands
// one length past the last panel: 85 + 50 = 135, and the next one at 185.
TEST_F(LevelBuild, RecycleMovesTheOldestPanelToTheFront) {
  Build("r1");
  Object* oldest = gm->envPanels[0].Get();
  gm->EnvPanelsUpdate();
  ASSERT_EQ(gm->envPanels.size(), 3u);
  EXPECT_EQ(gm->envPanels.back().Get(), oldest);
  EXPECT_FLOAT_EQ(oldest->Position().z, 135);
  EXPECT_FLOAT_EQ(oldest->Position().y, -175.2f);
  EXPECT_EQ(oldest->Name(), "fx_env_1(Clone)");
  EXPECT_EQ(gm->envSpawned, 3);
  gm->EnvPanelsUpdate();
  EXPECT_FLOAT_EQ(gm->envPanels.back()->Position().z, 185);
}

// A z scale of 2 doubles the basic length of 50, which puts the starts at -15, 85 and 185.
TEST_F(LevelBuild, PanelLengthComesFromItsZScale) {
  Object* longPanel = Detached("long");
  longPanel->SetLocalScale({1, 1, 2});
  gm->pEnvir_Pannels = {longPanel};
  Build("r1");
  EXPECT_FLOAT_EQ(gm->envPanels[1]->Position().z, -15 + 100);
  EXPECT_FLOAT_EQ(gm->envPanels[2]->Position().z, -15 + 200);
  for (const Ref<Object>& p : gm->envPanels) EXPECT_EQ(p->Name(), "long(Clone)");
}

TEST_F(LevelBuild, ContinueCarriesTheTemplateSequenceOn) {
  gm->pEnvir_Pannels = {T("fx_env_0"), T("fx_env_1")};
  Build("r1");
  EXPECT_EQ(gm->envPanels[0]->Name(), "fx_env_1(Clone)");
  EXPECT_EQ(gm->envPanels[2]->Name(), "fx_env_1(Clone)");
  gm->LvlContinue();
  // The replaced panels are only queued for destruction until this flush.
  rt.scene.FlushDestroys();
  ASSERT_EQ(gm->envPanels.size(), 3u);
  // The counter went on from 3, so the new panels use 4, 5 and 6; modulo 2 that is templates 0, 1
  // and 0.
  EXPECT_EQ(gm->envPanels[0]->Name(), "fx_env_0(Clone)");
  EXPECT_EQ(gm->envPanels[1]->Name(), "fx_env_1(Clone)");
  EXPECT_EQ(gm->envSpawned, 6);
}

TEST_F(LevelBuild, NoSceneryTemplatesIsReported) {
  gm->pEnvir_Pannels.clear();
  Build("r1");
  EXPECT_TRUE(gm->envPanels.empty());
  EXPECT_TRUE(log.Contains(LogLevel::Error, "pEnvir_Pannels is empty"));
}

}  // namespace
