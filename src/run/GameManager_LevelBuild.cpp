// Builds what a level shows: course root, colour set, course, scenery panels.
#include "run/GameManager.h"

#include "engine/log/log.h"
#include "engine/random/random.h"

using namespace engine;

// Creates the objects of one level under a new BG_Parent and colours them. BuildLevel makes the
// parents first, has FormationSpawn cut the level text, picks the colours from Level, and then
// adds the road and the scenery. The scenery is a chain of panels in envPanels, which must be
// empty for a new level to get its own.
void GameManager::ApplyColorSet(int i) {
  if (bg_Colors.empty() || i < 0 || i >= static_cast<int>(bg_Colors.size())) return;
  if (Camera* cam = Camera::Main(); cam && bg_Colors[static_cast<size_t>(i)])
    cam->background = bg_Colors[static_cast<size_t>(i)]->GetColor("_Tint");
  if (envir_Colors.empty()) return;
  // The scenery list may be shorter than bg_Colors, so the index stops at its last entry: i = 5
  // with 3 entries takes entry 2.
  const MaterialRef& c = envir_Colors[static_cast<size_t>(std::min(i, static_cast<int>(envir_Colors.size()) - 1))];
  if (!c) return;
  if (EnvirMat) {
    EnvirMat->SetMainColor(c->MainColor());
    EnvirMat->SetColor("_EmissionColor", c->MainColor());
    EnvirMat->SetColor("_HeightFogColor", c->GetColor("_HeightFogColor"));
  }
  if (EnvirMat_rew) {
    EnvirMat_rew->SetMainColor(c->MainColor());
    EnvirMat_rew->SetColor("_HeightFogColor", c->GetColor("_HeightFogColor"));
  }
}

void GameManager::BuildLevel() {
  Object* root = CreateObject("BG_Parent");
  root->SetParent(GetObject());
  BG_Parent = root;
  Object* env = CreateObject("Env_Parent");
  env->SetParent(root);
  Env_Parent = env;
  Sliced_Total = 0;
  Sliced_Current = 0;
  FormationSpawn();
  if (!bg_Colors.empty()) {
    int n = static_cast<int>(bg_Colors.size());
    // Wraps Level into 0..n-1 even when it is negative, because % keeps the sign of Level: with n
    // = 4, Level 6 gives 2 and Level -1 gives (-1 + 4) % 4 = 3.
    int c = ((Level % n) + n) % n;
    if (EnvirMat) EnvirMat->renderQueue = 0;
    ApplyColorSet(c);
  } else {
    LogError("bg_Colors is empty: the level keeps the previous colours");
  }
  if (envir_Colors.empty()) LogError("envir_Colors is empty: the scenery keeps the previous colours");
  if (!EnvirMat || !EnvirMat_rew) LogError("EnvirMat or EnvirMat_rew is not set: that scenery material keeps its colours");
  SpawnRoad();
  EnvPanelsUpdate();
  if (courseBuilt) courseBuilt(*this);
}

// Fills the chain up to EnvPanelCount in one call. Once it is full, a call moves just the front
// panel behind the last one.
void GameManager::EnvPanelsUpdate() {
  if (!Env_Parent) return;
  if (pEnvir_Pannels.empty()) {
    LogError("pEnvir_Pannels is empty: no scenery panels");
    return;
  }
  if (static_cast<int>(envPanels.size()) >= EnvPanelCount && !envPanels.empty()) {
    Object* last = envPanels.back().Get();
    Object* first = envPanels.front().Get();
    if (!last || !first) return;
    // The gap grows with the last panel's scale: z 100, EnvSpacing 20 and scale 1.5 put the next
    // panel at 130.
    float z = last->Position().z + EnvSpacing * last->LocalScale().z;
    Vec3 p = first->Position();
    first->SetPosition({p.x, p.y, z});
    envPanels.erase(envPanels.begin());
    envPanels.push_back(first);
    return;
  }
  const int count = static_cast<int>(pEnvir_Pannels.size());
  while (static_cast<int>(envPanels.size()) < EnvPanelCount) {
    // Steps before use, so from 0 with three templates the order is 1, 2, 0; a single template
    // stays at 0.
    envTemplateId = envTemplateId >= count - 1 ? 0 : envTemplateId + 1;
    float z = Env_OffsetStart + PanelOffset;
    if (!envPanels.empty())
      if (Object* last = envPanels.back().Get()) z = last->Position().z + EnvSpacing * last->LocalScale().z;
    int r = RandomRange(-4, 4);
    Object* t = pEnvir_Pannels[static_cast<size_t>(envTemplateId)].Get();
    Object* panel = nullptr;
    if (t) {
      panel = Instantiate(t, {Env_Offset.x, Env_Offset.y, z + Env_Offset.z}, Euler(0, 90.0f * r, 0), Env_Parent.Get());
    } else {
      // Keep the chain's length, so recycling still works, and say what is missing.
      LogError("pEnvir_Pannels element " + std::to_string(envTemplateId) + " is empty");
      panel = CreateObject("Env_Panel", Env_Parent.Get());
      panel->SetPosition({Env_Offset.x, Env_Offset.y, z + Env_Offset.z});
    }
    envPanels.push_back(panel);
    envSpawned += 1;
  }
}
