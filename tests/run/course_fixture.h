// A run controller with small templates, for the course builder's tests. Road pieces are made in
// code (each a root named like its road-table entry with a same-named child whose z scale is the
// length); the richer templates come from tests/fixtures/course.
#pragma once

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/random/random.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class CourseTest : public ::testing::Test {
 protected:
  CourseTest() {
    engine::SetLogEcho(false);
    RegisterGameComponents();
    rt.assets.AddSearchRoot(TWINRUN_FIXTURES "/course");
    engine::Object* host = engine::CreateObject("GameManager");
    gm = host->AddComponent<GameManager>();
    Configure();
    // Start (and its first level reset) now, so that later frames keep the tests' builds.
    gm->SpawnTxt = std::make_shared<engine::TextAsset>(engine::TextAsset{"test", "#"});
    rt.scene.RunPendingStarts();
  }

  // The fixture's templates and materials, as every test starts with them.
  void Configure() {
    gm->pBG_Pannels.clear();
    gm->pTrampolines.clear();
    gm->MatColors.clear();
    gm->Interior_Mat.clear();
    gm->Exterior_Mat.clear();
    for (const std::string& name : GameManager::RoadTable()) gm->pBG_Pannels.push_back(Piece(name, 1));
    gm->pFinish = {T("fx_finish"), T("fx_finish")};
    gm->pAirTargets = {T("fx_target_a"), T("fx_target_b"), T("fx_target_end")};
    gm->pSlopeJump = {T("fx_ramp"), T("fx_ramp2")};
    gm->pArch = {T("fx_arch"), T("fx_arch2")};
    gm->pCoins = {T("q_block"), T("q_melon"), T("q_rows"), T("q_groups")};
    gm->pCoins.resize(53);
    gm->pCoins[52] = T("fx_coin");
    for (const char* m : {"fx_x1", "fx_x2", "fx_x3", "fx_x5", "fx_x10"}) gm->MatColors.push_back(rt.assets.Material(m));
    for (const char* m : {"fx_in0", "fx_in1", "fx_in2"}) gm->Interior_Mat.push_back(rt.assets.Material(m));
    for (const char* m : {"fx_ex0", "fx_ex1", "fx_ex2"}) gm->Exterior_Mat.push_back(rt.assets.Material(m));
    gm->bg_Colors = {rt.assets.Material("fx_bg0")};
    gm->envir_Colors = {rt.assets.Material("fx_envc0")};
    gm->EnvirMat = rt.assets.Material("fx_envmat");
    gm->EnvirMat_rew = rt.assets.Material("fx_envmat_rew");
    gm->pEnvir_Pannels = {T("fx_env_0"), T("fx_env_1"), T("fx_env_2")};
  }

  // A road piece template: a root with a same-named child of z scale `length`.
  engine::Object* Piece(const std::string& name, float length) {
    owned.push_back(engine::MakeDetachedObject(name));
    engine::Object* root = owned.back().get();
    engine::Object* road = engine::AttachDetachedChild(root, engine::MakeDetachedObject(name));
    road->SetLocalScale({18, 0.2f, length});
    return root;
  }
  // A detached template of any shape, kept alive by the fixture.
  engine::Object* Detached(const std::string& name) {
    owned.push_back(engine::MakeDetachedObject(name));
    return owned.back().get();
  }
  engine::Object* T(const std::string& id) { return const_cast<engine::Object*>(rt.assets.Template(id)); }

  // Builds the course of `level` from a level text holding only that level's course.
  void Build(const std::string& course, int level = 1) {
    std::string text;
    for (int l = 1; l < level; ++l) text += "#-#";
    text += "#" + course;
    gm->SpawnTxt = std::make_shared<engine::TextAsset>(engine::TextAsset{"test", text});
    gm->Level = level;
    log.Clear();
    gm->LvlReset();
    rt.scene.FlushDestroys();
  }

  engine::Object* Root() const { return gm->BG_Parent.Get(); }
  // Children of the course root after Env_Parent, in placement order.
  std::vector<engine::Object*> Placed() const {
    std::vector<engine::Object*> out;
    for (int i = 1; i < Root()->ChildCount(); ++i) out.push_back(Root()->Child(i));
    return out;
  }
  engine::Object* PlacedNamed(const std::string& name, int nth = 0) const {
    for (engine::Object* o : Placed())
      if (o->Name() == name && nth-- == 0) return o;
    return nullptr;
  }
  int CountNamed(const std::string& name) const {
    int n = 0;
    for (engine::Object* o : Placed()) n += o->Name() == name;
    return n;
  }

  engine::Runtime rt;
  engine::LogCapture log;
  GameManager* gm = nullptr;
  std::vector<std::unique_ptr<engine::Object>> owned;
};
