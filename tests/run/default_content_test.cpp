// The game's own content: the default scene's templates keep the names and child orders the
// builder relies on, and every default level builds cleanly into a course that can be run.
#include "course/AnimPlay_AutoDelay.h"
#include "course/ObstacleAnim.h"
#include "course/Spring_Jump.h"
#include "course/Vars.h"
#include "engine/slicing/slicing.h"
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "run/CourseText.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

using namespace engine;

namespace {
class DefaultCourseContent : public ::testing::Test {
 protected:
  DefaultCourseContent() {
    SetLogEcho(false);
    RegisterGameComponents();
    rt.LoadSceneNow("game");
    gm = rt.scene.FindComponent<GameManager>();
    rt.scene.RunPendingStarts();
  }
  void Build(int level) {
    gm->Level = level;
    log.Clear();
    gm->LvlReset();
    rt.scene.FlushDestroys();
  }
  // The segments of level n as the level text gives them.
  std::vector<std::string> Segments(int level) {
    gm->Level = level;
    gm->FormationSpawn();
    return gm->strPub3_Level;
  }
  Runtime rt;
  LogCapture log;
  GameManager* gm = nullptr;
};

constexpr int kWrittenLevels = 22;
constexpr float kHop = 6;  // a trampoline hop's length (TrampolinesSpacing)

TEST_F(DefaultCourseContent, RoadPiecesFollowTheRoadTable) {
  ASSERT_NE(gm, nullptr);
  const auto& table = GameManager::RoadTable();
  ASSERT_GE(gm->pBG_Pannels.size(), table.size());
  for (size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(table[i]);
    const Object* piece = gm->pBG_Pannels[i].Get();
    ASSERT_NE(piece, nullptr);
    EXPECT_EQ(piece->Name(), table[i]);
    const Object* road = course::DirectChild(piece, piece->Name());
    ASSERT_NE(road, nullptr);
    const float want = table[i].find(",0.5") != std::string::npos || table[i] == "b0.5"   ? 1.0f
                       : table[i].find(",1.5") != std::string::npos || table[i] == "b1.5" ? 3.0f
                                                                                          : 2.0f;
    EXPECT_FLOAT_EQ(road->LocalScale().z, want);
    // There is ground to stand on: at least one collider under the road child.
    EXPECT_FALSE(road->GetComponentsInChildren<BoxCollider>(true).empty());
  }
}

TEST_F(DefaultCourseContent, TemplateListsHoldWhatTheBuilderNeeds) {
  // Trampolines are found by name, which never holds a "c" (heads lose theirs).
  for (size_t i = 0; i < gm->pTrampolines.size(); ++i) {
    const Object* t = gm->pTrampolines[i].Get();
    if (!t) continue;
    EXPECT_EQ(t->Name().find('c'), std::string::npos) << t->Name();
    EXPECT_NE(course::DirectChild(t, t->Name()), nullptr) << t->Name();
    // A trampoline head that also holds r, g, b or f lays pBG_Pannels at the same index.
    if (t->Name().find_first_of("rgbf") != std::string::npos) {
      ASSERT_LT(i, gm->pBG_Pannels.size());
      EXPECT_EQ(gm->pBG_Pannels[i].Get(), t);
    }
  }
  // Item templates: names the level text can spell (the clean-up drops every lower-case x).
  ASSERT_GE(gm->pCoins.size(), 53u);
  for (const Ref<Object>& t : gm->pCoins)
    if (t) {
      EXPECT_EQ(t->Name().find_first_of("x "), std::string::npos) << t->Name();
    }
  ASSERT_TRUE(gm->pCoins[52]);
  EXPECT_NE(gm->pCoins[52]->GetComponent<AnimPlay_AutoDelay>(), nullptr);
  // The finish's spring is its first child; the ramps' too.
  ASSERT_EQ(gm->pFinish.size(), 2u);
  EXPECT_NE(gm->pFinish[0]->Child(0)->GetComponent<Spring_Jump>(), nullptr);
  for (const Ref<Object>& ramp : gm->pSlopeJump) EXPECT_NE(ramp->Child(0)->GetComponent<Spring_Jump>(), nullptr);
  EXPECT_EQ(gm->pAirTargets.size(), 3u);
  EXPECT_EQ(gm->pArch.size(), 2u);
  for (int m : {1, 2, 3, 5, 10}) EXPECT_NE(gm->FindRewardMat(std::to_string(m)), nullptr) << m;
  // The default material sets name existing materials.
  for (const std::string& set : gm->Interior_Str)
    for (const std::string& e : course::Split(set, ","))
      EXPECT_LT(GameManager::ParseIndex(e), static_cast<int>(gm->Interior_Mat.size())) << set;
  for (const std::string& set : gm->Exterior_Str)
    for (const std::string& e : course::Split(set, ","))
      EXPECT_LT(GameManager::ParseIndex(e), static_cast<int>(gm->Exterior_Mat.size())) << set;
}

TEST_F(DefaultCourseContent, SliceablesCarryTheirRecordAndCutFaceMaterial) {
  for (const char* name : {"melon", "orange", "jelly"}) {
    SCOPED_TRACE(name);
    const Object* t = gm->FindSpawnPref(name);
    ASSERT_NE(t, nullptr);
    auto vars = t->GetComponentsInChildren<Vars>(true);
    auto cut = t->GetComponentsInChildren<Sliceable>(true);
    ASSERT_EQ(vars.size(), 1u);
    ASSERT_EQ(cut.size(), 1u);
    // On one object, so that colouring the cut faces can also colour the splashes.
    EXPECT_EQ(vars[0]->GetObject(), cut[0]->GetObject());
    EXPECT_NE(cut[0]->SliceMaterial(), nullptr);
    EXPECT_EQ(vars[0]->SplashGradient.mode, ParticleColor::Mode::TwoColors);
    EXPECT_NE(vars[0]->SplashGradient.colorMin, vars[0]->SplashGradient.colorMax);
  }
}

TEST_F(DefaultCourseContent, EveryLevelBuildsCleanlyWithAFinishARowAndSomethingToSlice) {
  // The written levels, then the after-sequence's first round (random rows from level 20).
  for (int level = 1; level <= kWrittenLevels + 16; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    Build(level);
    EXPECT_EQ(log.Count(LogLevel::Warning), 0) << log.Texts(LogLevel::Warning)[0];
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << log.Texts(LogLevel::Error)[0];
    EXPECT_GT(gm->finRoadDist, 0);
    EXPECT_EQ(gm->finDist, gm->finRoadDist);
    EXPECT_GT(gm->finDist_End, gm->finDist);
    EXPECT_GT(GameManager::Sliced_Total, 0);
    int targets = 0;
    for (int i = 0; i < gm->BG_Parent->ChildCount(); ++i) targets += gm->BG_Parent->Child(i)->Name().rfind("reward_", 0) == 0;
    EXPECT_GE(targets, 3);
    EXPECT_EQ(gm->envPanels.size(), 3u);
  }
}

TEST_F(DefaultCourseContent, GapsAndBarriersAreJumpedAndSlopesLandOnTheRightGround) {
  for (int level = 1; level <= kWrittenLevels; ++level) {
    const std::vector<std::string> segs = Segments(level);
    SCOPED_TRACE("level " + std::to_string(level));
    ASSERT_FALSE(segs.empty());
    EXPECT_EQ(segs.back().rfind("f", 0), 0u) << "the last segment is the finish";
    for (size_t k = 0; k < segs.size(); ++k) {
      const std::vector<std::string> parts = course::Split(segs[k], ";");
      const bool gap = parts[0].find('g') != std::string::npos;
      const bool barrier = segs[k].find("barrier") != std::string::npos;
      const bool slopeBefore = k > 0 && segs[k - 1].find("slope") != std::string::npos;
      if (gap || barrier) {
        EXPECT_TRUE(slopeBefore) << segs[k] << " needs a slope in the segment before it";
      }
      // A "t" in the segment a slope acts on shortens the jump to a trampoline landing.
      if (slopeBefore && segs[k].find('t') != std::string::npos) {
        EXPECT_NE(parts[0].find('t'), std::string::npos) << "a t lands this slope early: " << segs[k];
      }
      // Nothing comes down in a gap.
      if (k > 0 && course::Split(segs[k - 1], ";")[0].find('g') != std::string::npos) {
        EXPECT_EQ(parts[0].find('g'), std::string::npos) << "two gaps in a row: " << segs[k];
      }
    }
  }
}

// A rough model of a run: the pair either rests (character 1 at x = -7 or +7) or holds (character
// 1 swings over -5 … 5). At every half unit of the course, outside jumps, one of the two must find
// ground below character 1 and no obstacle ahead of it; the pair can change between them only
// where the one it leaves is safe, or where its new mode has ground again. Ground may be missing for
// 1.5 units (the ground check forgives 12 misses). The stored winning scripts prove each level
// through the program (tests/app/level_scripts_test.cpp); this model finds a stretch that cannot
// be passed at all without playing it.
TEST_F(DefaultCourseContent, EveryLevelHasAWayThrough) {
  for (int level = 1; level <= kWrittenLevels; ++level) {
    SCOPED_TRACE("level " + std::to_string(level));
    Build(level);
    // Obstacles as the runners meet them: slid to their mark and grown to their size.
    for (ObstacleAnim* a : gm->BG_Parent->GetComponentsInChildren<ObstacleAnim>()) {
      Object* o = a->GetObject();
      if (Object* mark = o->FindChild("Pos")) o->SetPosition(mark->Position());
      if (Object* body = o->Child(0)) body->SetLocalScale(a->EndScale);
    }
    // Stretches spent in the air: slope jumps and trampoline hops.
    std::vector<std::pair<float, float>> air;
    for (Spring_Jump* s : gm->BG_Parent->GetComponentsInChildren<Spring_Jump>()) {
      const Object* o = s->GetObject();
      const float z = o->Position().z;
      if (!s->Enabled() || s->ArchPoint || s->LastJump) continue;
      if (o->Name().find("spring") != std::string::npos) air.push_back({z - s->DistThresh, s->Jump_Pos.y});
      if (o->Name().find("tramp") != std::string::npos) air.push_back({z - s->DistThresh, z + kHop});
    }
    auto inAir = [&](float z) {
      for (auto [a, b] : air)
        if (z >= a && z <= b) return true;
      return false;
    };
    auto ground = [](float x, float z) {
      RaycastHit hit;
      return Raycast({x, 0.25f, z + 0.1f}, {0, -1, 0}, 3, hit);
    };
    auto blocked = [&](float x, float z) {
      RaycastHit hit;
      return Raycast({x, 0.25f, z - 0.3f}, {0, 0, 1}, 1, hit, gm->ObstLayers) &&
             hit.Name().find("obstacle") != std::string::npos;
    };
    // Per mode: can the pair be in it here, and for how long has it had no ground below.
    bool alive[2] = {true, true};
    float groundless[2] = {0, 0};
    for (float z = gm->StartPos; z < gm->finDist - 1; z += 0.5f) {
      if (inAir(z)) {
        groundless[0] = groundless[1] = 0;
        continue;
      }
      bool clear[2] = {false, true}, onGround[2] = {false, false};
      for (float x : {-7.0f, 7.0f})
        if (!blocked(x, z)) {
          clear[0] = true;
          onGround[0] = onGround[0] || ground(x, z);
        }
      int holdGround = 0;
      for (float x = -5; x <= 5; x += 1) {
        clear[1] = clear[1] && !blocked(x, z);
        holdGround += ground(x, z);
      }
      onGround[1] = holdGround >= 6;
      const bool safe[2] = {clear[0] && onGround[0], clear[1] && onGround[1]};
      bool next[2];
      for (int m = 0; m < 2; ++m) {
        groundless[m] = onGround[m] ? 0 : groundless[m] + 0.5f;
        const bool survives = clear[m] && groundless[m] <= 1.5f;
        // A change from the other mode may also happen where the ground changes under the pair
        // at once (side lanes straight into the centre lane): the ground check forgives the miss.
        next[m] = survives && (alive[m] || (alive[1 - m] && (safe[1 - m] || groundless[m] == 0)));
      }
      alive[0] = next[0];
      alive[1] = next[1];
      ASSERT_TRUE(alive[0] || alive[1]) << "no way through at z " << z;
    }
  }
}

TEST_F(DefaultCourseContent, TheLevelsUseEveryKindOfSegmentAndItem) {
  std::set<std::string> kinds;
  for (int level = 1; level <= kWrittenLevels; ++level)
    for (const std::string& seg : Segments(level)) {
      const std::vector<std::string> parts = course::Split(seg, ";");
      const std::string& head = parts[0];
      if (head.find("coin_spawn") != std::string::npos) kinds.insert("coin trampoline");
      else if (head.find('t') != std::string::npos) kinds.insert("trampoline");
      else if (head.find('f') != std::string::npos) kinds.insert("finish");
      else if (head.find('g') != std::string::npos) kinds.insert("gap");
      else if (head.find('b') != std::string::npos) kinds.insert("bridge");
      else if (head.find('-') != std::string::npos) kinds.insert("blend");
      else kinds.insert("road " + head.substr(1, 1));
      if (head.find(",0.5") != std::string::npos) kinds.insert("half");
      if (head.find(",1.5") != std::string::npos) kinds.insert("long");
      for (size_t i = 1; i < parts.size(); ++i) {
        const std::string& it = parts[i];
        if (it.find("slope") != std::string::npos)
          kinds.insert(it.find(',') != std::string::npos ? "reversed slope" : "slope");
        if (it.find("arch") != std::string::npos) kinds.insert("arch");
        if (it == "a2") kinds.insert("multi arch");
        if (it.rfind("!", 0) == 0) kinds.insert("cut item");
        else if (std::count(it.begin(), it.end(), '-') >= 2) kinds.insert("combo");
        if (it.find("-i") != std::string::npos) kinds.insert("interior set");
        if (it.find("-e") != std::string::npos) kinds.insert("exterior set");
        for (const char* name : {"coin", "block", "pylons", "barrier", "doors", "melon", "orange", "jelly"})
          if (it.find(name) != std::string::npos) kinds.insert(name);
      }
    }
  for (const char* k : {"coin trampoline", "trampoline", "finish", "gap", "bridge", "blend", "half", "long",
                        "road 1", "road 2", "road 3", "road 4", "road 5", "road 6", "road 7", "road 8", "slope",
                        "reversed slope", "arch", "multi arch", "cut item", "combo", "interior set", "exterior set",
                        "coin", "block", "pylons", "barrier", "doors", "melon", "orange", "jelly"})
    EXPECT_TRUE(kinds.count(k)) << k;
}

}  // namespace

namespace {
bool NamesTrampoline(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s.find("trampoline") != std::string::npos;
}
}  // namespace

// A landing over a trampoline piece leaves no splash: the landing ray cast from character 1's
// height, wherever it comes down on the piece, meets a collider named for a trampoline (or one
// whose parent is), or nothing.
TEST_F(DefaultCourseContent, LandingRaysOverEveryTrampolineMeetOnlyTrampolines) {
  const float y = gm->Char1M->Position().y;
  std::set<const Object*> pieces;
  for (const Ref<Object>& t : gm->pTrampolines)
    if (t) pieces.insert(t.Get());
  ASSERT_EQ(pieces.size(), 4u);
  for (const Object* tmpl : pieces) {
    SCOPED_TRACE(tmpl->Name());
    Object* piece = Instantiate(tmpl, {0, 0, 1000}, Quat(1, 0, 0, 0));
    const float length = 10 * gm->PieceLengthFactor(piece);
    int rays = 0;
    for (float z = 0.25f; z < length; z += 0.5f)
      for (float x = -9.25f; x <= 9.25f; x += 0.5f) {
        RaycastHit hit;
        if (!Raycast({x, y, 1000 + z}, {0, -1, 0}, 5, hit)) continue;
        ++rays;
        const Object* o = hit.object.Get();
        const bool named = NamesTrampoline(hit.Name()) || (o->Parent() && NamesTrampoline(o->Parent()->Name()));
        EXPECT_TRUE(named) << "a splash at x " << x << " z " << z << " on " << hit.Name();
        if (!named) return;
      }
    EXPECT_GT(rays, 100);
    Destroy(piece);
    rt.scene.FlushDestroys();
  }
}

// The arch glow writes "_Color", "_Emmision" and the "_MainTex" offset of material 0 and the main
// colour and "_EmissionColor" of material 1 of each ring's renderer: every ring must draw both
// materials (a submesh each), give material 0 a texture to run, and use shaders that read them.
TEST_F(DefaultCourseContent, EveryArchRingDrawsWhatItsGlowWrites) {
  auto shaderReads = [](const MaterialRef& m, std::initializer_list<const char*> props) {
    std::ifstream f(std::filesystem::path(TWINRUN_SOURCE_ASSETS) / "shaders" / (m->shader + ".glsl"));
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    for (const char* p : props)
      if (text.find(std::string("uniform vec4 ") + p + ";") == std::string::npos &&
          text.find(std::string("uniform sampler2D ") + p + ";") == std::string::npos)
        return std::string(p);
    return std::string();
  };
  int rings = 0;
  for (const Ref<Object>& arch : gm->pArch) {
    ASSERT_TRUE(arch);
    for (Spring_Jump* s : arch->GetComponentsInChildren<Spring_Jump>(true)) {
      if (!s->ArchPoint) continue;
      ++rings;
      SCOPED_TRACE(arch->Name() + "/" + s->GetObject()->Name());
      auto* r = s->GetObject()->GetComponent<MeshRenderer>();
      ASSERT_NE(r, nullptr);
      ASSERT_GE(r->SharedMaterials().size(), 2u);
      const MeshRef& mesh = r->ResolvedMesh();
      ASSERT_NE(mesh, nullptr);
      EXPECT_GE(mesh->submeshes.size(), r->SharedMaterials().size()) << "a material without a submesh is never drawn";
      const MaterialRef glow = r->SharedMaterials()[0], frame = r->SharedMaterials()[1];
      ASSERT_TRUE(glow && frame);
      EXPECT_NE(glow->GetTexture("_MainTex"), nullptr) << "the offset has nothing to run over";
      EXPECT_EQ(shaderReads(glow, {"_Color", "_Emmision", "_MainTex"}), "");
      EXPECT_EQ(shaderReads(frame, {"_Color", "_EmissionColor"}), "");
      ASSERT_GT(s->GetObject()->ChildCount(), 0) << "the glow object";
    }
  }
  EXPECT_EQ(rings, 4);
  ASSERT_TRUE(gm->Arch_Def && gm->Arch_Pass);
  EXPECT_NE(gm->Arch_Def->MainColor(), gm->Arch_Pass->MainColor());
}
