// Course items: what a segment puts on its piece. Slopes wait for the next segment's piece,
// arches stand in the middle of a piece, and every item places a template (or an empty stand-in)
// at a percentage of the piece's length; formations get their slots filled and coloured.
//
// [SECTION] index: lookups, the pending slope, one item, slot filling.
#include "run/GameManager.h"

#include "course/Spring_Jump.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "run/CourseText.h"

#include <algorithm>

using namespace engine;
using course::Has;
using course::Split;
using course::Without;

Object* GameManager::FindSpawnPref(const std::string& name) const {
  for (const Ref<Object>& t : pCoins)
    if (Object* o = t.Get(); o && o->Name() == name) return o;
  return nullptr;
}

float GameManager::ParseFloatLoose(const std::string& s) {
  if (auto v = ParseFloat(s)) return *v;
  std::string comma = s;
  std::replace(comma.begin(), comma.end(), '.', ',');
  if (auto v = ParseFloat(comma)) return *v;
  return -1;
}

void GameManager::ApplyPendingSlope(const std::string& segText) {
  if (pendingSlope.empty()) return;
  const std::vector<std::string> nums = Split(course::WithoutAll(pendingSlope, slopeMark), listSep);
  pendingSlope.clear();
  const int ramps = static_cast<int>(pSlopeJump.size());
  Object* last = roadPanels.empty() ? nullptr : roadPanels.back().Get();

  // Forward ramp: 1.8 after the piece's start, throwing the jump over the rest of it.
  if (!nums[0].empty())
    if (auto a = ParseInt(nums[0])) {
      // Wide enough for any number the text can hold.
      const long long i = static_cast<long long>(*a) - 1;
      if (i >= 0 && i < ramps) {
        const float z0 = last ? last->Position().z : PanelOffset;
        panelStartZ = z0;
        Object* ramp = pSlopeJump[static_cast<size_t>(i)].Get();
        if (!ramp) {
          LogError("pSlopeJump element " + std::to_string(i) + " is empty: no ramp for " + segText);
        } else {
          ramp = Instantiate(ramp, {0, 0, z0 + 1.8f}, Quat(1, 0, 0, 0), BG_Parent.Get());
          if (last && !course::DirectChild(last, course::TemplateName(last)))
            LogError("No Under road mesh: id" + std::to_string(static_cast<int>(roadPanels.size()) - 1) + " -- " +
                     last->Name());
          const float e = PanelEnd();
          spawnZ = e;
          Spring_Jump* spring = ramp->Child(0) ? ramp->Child(0)->GetComponent<Spring_Jump>() : nullptr;
          if (spring) {
            spring->Jump_Pos = {panelStartZ, e + JumpLandOffset};
            spring->InfusedJumpSpeed = slp_JumpCoef * e;
          }
          LogInfo("TrampoS1: " + segText);
          // Onto trampolines the jump lands early, so that the rows take over.
          if (Has(segText, 't')) {
            LogInfo("TrampoSpawn" + segText);
            if (spring) spring->Jump_Pos = {panelStartZ, panelStartZ + Trampolines_LandOffset};
          }
        }
      }
      if (!(i >= 0 && i < ramps) && i >= 1)
        LogWarning("JumpSlope out of array lenght: pid " + std::to_string(i) + " | " + segText);
    }

  // Reversed ramp at the piece's end, turned back and switched off.
  if (nums.size() >= 2)
    if (auto b = ParseInt(nums[1])) {
      const long long i = static_cast<long long>(*b) - 1;
      if (i >= 0 && i < ramps) {
        if (Object* tmpl = pSlopeJump[static_cast<size_t>(i)].Get()) {
          const float e = PanelEnd();
          spawnZ = e;
          Object* ramp = Instantiate(tmpl, {0, 0, e}, Euler(0, 180, 0), BG_Parent.Get());
          if (Object* first = ramp->Child(0))
            if (auto* spring = first->GetComponent<Spring_Jump>()) spring->SetEnabled(false);
        } else {
          LogError("pSlopeJump element " + std::to_string(i) + " is empty: no reversed ramp for " + segText);
        }
      }
    }
}

void GameManager::PlaceItem(const std::string& item, const std::string& segText) {
  Object* last = roadPanels.empty() ? nullptr : roadPanels.back().Get();
  if (Has(item, slopeMark)) {
    pendingSlope = item;
    LogInfo("temp: " + item);
  }
  if (Has(item, archMark) && !finishSegment) {
    const float zm = last ? last->Position().z + PanelSpacing * PieceLengthFactor(last) * 0.5f : PanelOffset;
    spawnZ = zm;
    const size_t which = Has(segText, "a2") ? 1 : 0;
    if (which < pArch.size() && pArch[which])
      Instantiate(pArch[which].Get(), {0, 0, zm}, Quat(1, 0, 0, 0), BG_Parent.Get());
    else
      LogError("pArch has no template " + std::to_string(which) + ": no arch for " + segText);
  }

  std::vector<std::string> subParts = Split(item, listSep);
  specParts.clear();
  const bool combo = Has(subParts[0], '-');
  int si = -1, se = -1;
  if (combo) {
    specParts = Split(subParts[0], "-");
    auto tag = [&](const std::string& part, bool log) {
      if (Has(part, 'i')) {
        si = ParseIndex(Without(part, 'i'));
        if (log) LogInfo("inMat get: " + std::to_string(si));
      }
      if (Has(part, 'e')) se = ParseIndex(Without(part, 'e'));
    };
    tag(specParts[1], true);
    if (specParts.size() >= 4) tag(specParts[3], false);
    subParts[0] = specParts[0];
  }

  panelStartZ = last ? last->Position().z : PanelOffset;
  const float e = PanelEnd();
  spawnZ = e;
  float t = 0.5f;
  if (subParts.size() >= 2) {
    const float v = ParseFloatLoose(Without(subParts[1], 'x')) / 100;
    if (v >= 0) t = v;
  }
  const float z = panelStartZ + (e - panelStartZ) * Clamp01(t);

  std::string tmpName = specParts.size() >= 3 ? specParts[2] : (combo ? specParts[0] : subParts[0]);
  tmpName = Without(tmpName, cutMark[0]);
  Object* tmpl = FindSpawnPref(tmpName);
  Object* formation = nullptr;

  if (combo && Has(specParts[0], cutMark)) {
    // A cut item fills a slot group of the object placed just before it.
    tmpl = FindSpawnPref(Without(specParts[0], cutMark[0]));
    if (specParts.size() < 3) return;
    Object* holder = BG_Parent && BG_Parent->ChildCount() > 0 ? BG_Parent->Child(BG_Parent->ChildCount() - 1) : nullptr;
    formation = course::DirectChild(holder, specParts[2]);
    if (!formation) {
      LogError("cut formation not found: " + specParts[2] + " | under obj: " + (holder ? holder->Name() : ""));
      return;
    }
    if (!tmpl) return;
    LogInfo("Obst Formations: cut Parent: " + formation->Name() + " |pref: " + tmpl->Name() + " |0: " + specParts[0] +
            " |1> " + specParts[1] + " |2: " + specParts[2]);
    specParts[0] = Without(specParts[0], cutMark[0]);
  } else if (tmpl) {
    formation = Instantiate(tmpl, {0, 0, z}, tmpl->LocalRotation(), BG_Parent.Get());
  } else {
    // A neutral name: the item's own name could pass a name test ("reward", "obstacle", "fin_").
    formation = CreateObject("GameObject", BG_Parent.Get());
    formation->SetPosition({0, 0, z});
    tmpl = formation;
  }

  if (!combo) return;
  LogInfo("Combo: " + tmpName + " | " + specParts[0] + " | " + FormatBool(formation != nullptr) + " | " +
          FormatBool(tmpl != nullptr));
  if (specParts.size() >= 3 && !Has(specParts[2], cutMark)) FillSlots(formation, FindSpawnPref(specParts[0]));
  if (si >= 0 || se >= 0) FormationMaterials(formation, tmpl, si, se);
}

void GameManager::FillSlots(Object* formation, Object* filler) {
  if (formation->ChildCount() == 0) {
    if (!filler) return;
    formation->SetLocalScale({1, 1, 1});
    Instantiate(filler, formation->Position(), filler->LocalRotation(), formation);
    return;
  }
  // Taking the slots out and back in bakes the formation's scale into them, so that the formation
  // can be set to unit scale without moving or resizing a slot.
  comboChildren.clear();
  Object* parent = formation->Parent();
  while (formation->ChildCount() > 0) {
    Object* slot = formation->Child(0);
    comboChildren.push_back(slot);
    slot->SetParent(parent);
  }
  formation->SetLocalScale({1, 1, 1});
  for (const Ref<Object>& slot : comboChildren)
    if (Object* o = slot.Get()) o->SetParent(formation);
  // The slots are markers: only the fillers show and collide.
  for (Renderer* r : formation->GetComponentsInChildren<Renderer>()) r->SetEnabled(false);
  for (Collider* c : formation->GetComponentsInChildren<Collider>()) c->SetEnabled(false);
  if (!filler) return;
  for (int i = 0; i < formation->ChildCount(); ++i) {
    Object* slot = formation->Child(i);
    slot->SetLocalScale({1, 1, 1});
    Instantiate(filler, slot->Position(), filler->LocalRotation(), slot);
  }
}
