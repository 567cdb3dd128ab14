// Course builder: the segments of the level become road pieces, trampolines, hidden-road joints,
// coin rows over trampolines and the finish with its reward row.
//
// [SECTION] index: road table, piece length and E, SpawnRoad, finish, coins over trampolines,
//                  the builder's settings.
#include "run/GameManager.h"

#include "course/AnimPlay_AutoDelay.h"
#include "course/Spring_Jump.h"
#include "course/Vars.h"
#include "engine/log/log.h"
#include "run/CourseText.h"

using namespace engine;
using course::Has;
using course::Split;
using course::Without;

// Starts empty, and calling an empty std::function throws std::bad_function_call, so a caller has
// to test it first. Being static, one callback serves every GameManager.
std::function<void(GameManager&)> GameManager::courseBuilt;

namespace {
// The element of pCoins placed over trampolines.
constexpr size_t kTrampCoin = 52;
}  // namespace

// A name's position here is the index of its template in pBG_Pannels, so both lists must keep the
// same order: "2" stands at 12 and takes pBG_Pannels[12]. A name put in the middle would shift the
// templates of all names after it; one added at the end leaves them alone.
const std::vector<std::string>& GameManager::RoadTable() {
  static const std::vector<std::string> table{
      "1",     "1,0.5",   "1,1.5",   "1-2",   "1-2,0.5", "1-2,1.5", "1-3",   "1-3,0.5", "1-3,1.5",
      "1-4",   "1-4,0.5", "1-4,1.5", "2",     "2,0.5",   "2,1.5",   "2-1",   "2-1,0.5", "2-1,1.5",
      "2-3",   "2-3,0.5", "2-3,1.5", "3",     "3,0.5",   "3,1.5",   "3-1",   "3-1,0.5", "3-1,1.5",
      "3-2",   "3-2,0.5", "3-2,1.5", "3-3",   "3-3,0.5", "3-3,1.5", "4",     "4,0.5",   "4,1.5",
      "4-1",   "4-1,0.5", "4-1,1.5", "4-4",   "4-4,0.5", "4-4,1.5", "5",     "b1",      "reward_field",
      "6",     "7",       "8",       "b0.5",  "b1.5",    "Reward_AirTargets"};
  return table;
}

// The length comes from the z scale of the road child, the direct child that bears the template's
// name; a piece without one is measured by its own z scale.
float GameManager::PieceLengthFactor(const Object* piece) const {
  if (const Object* road = course::DirectChild(piece, course::TemplateName(piece))) return road->LocalScale().z;
  return piece->LocalScale().z;
}

// World z where the next piece starts, measured from the last element of roadPanels. With
// PanelSpacing 10, a last piece at z 20 with length factor 1.5 ends at 20 + 10 * 1.5 = 35. With no
// piece yet, or a null last reference, the answer is PanelOffset.
float GameManager::PanelEnd() const {
  if (roadPanels.empty()) return PanelOffset;
  const Object* last = roadPanels.back().Get();
  if (!last) return PanelOffset;
  return last->Position().z + PanelSpacing * PieceLengthFactor(last);
}

// PanelCount is tested once before the loop, not per segment, so a started build goes through the
// whole level text. Within a segment the order matters: the piece must be in roadPanels before the
// slope and the items are placed, because both measure from roadPanels.back().
void GameManager::SpawnRoad() {
  bool finishPlaced = false;
  if (static_cast<int>(roadPanels.size()) < PanelCount) {
    const std::vector<std::string>& table = RoadTable();
    for (size_t k = 0; k < strPub3_Level.size(); ++k) {
      finishSegment = false;
      std::vector<std::string> segParts = Split(strPub3_Level[k], itemSep);
      const std::string head = segParts[0];
      if (head.empty()) continue;

      pieceIndex = -1;
      Object* tmpl = pBG_Pannels.empty() ? nullptr : pBG_Pannels[0].Get();
      if (Has(head, 't')) {
        // The letter c in a head is not part of the trampoline's name, so it is taken out before
        // the search.
        const std::string trampName = Without(head, 'c');
        for (size_t i = 0; i < pTrampolines.size(); ++i)
          if (Object* t = pTrampolines[i].Get(); t && t->Name() == trampName) {
            pieceIndex = static_cast<int>(i);
            tmpl = t;
            break;
          }
        LogInfo(head + " -trmp- " + std::to_string(pieceIndex));
      }
      if (Has(head, 'f')) {
        LogInfo("fin F");
        // With 0 instead of -1 the finish is not dropped below when its head names no road.
        // PlaceFinish takes its template from pFinish, not from tmpl.
        pieceIndex = 0;
        tmpl = pFinish.empty() ? nullptr : pFinish[0].Get();
        if (!tmpl) {
          LogError("pFinish has no element 0: finish segment " + std::to_string(k) + " skipped: " + strPub3_Level[k]);
          continue;
        }
        const float e = PanelEnd();
        spawnZ = e;
        finRoadDist = e;
        LogInfo("fin 2: " + FormatFloat(e) + " | " + head);
      }
      if (Has(head, 'r') || Has(head, jointMark) || Has(head, 'b') || Has(head, 'f')) {
        // The letter b stays in the key because the table spells it out: "r2-1" becomes "2-1",
        // index 15, while "b1" stays as it is, index 43.
        const std::string key = Without(Without(Without(head, 'r'), 'f'), jointMark[0]);
        for (size_t i = 0; i < table.size(); ++i)
          if (table[i] == key) {
            pieceIndex = static_cast<int>(i);
            break;
          }
        if (pieceIndex >= 0) {
          if (static_cast<size_t>(pieceIndex) >= pBG_Pannels.size() || !pBG_Pannels[static_cast<size_t>(pieceIndex)]) {
            LogError("pBG_Pannels has no template " + std::to_string(pieceIndex) + " (" +
                     std::to_string(pBG_Pannels.size()) + " elements): segment " + std::to_string(k) +
                     " skipped: " + strPub3_Level[k]);
            continue;
          }
          tmpl = pBG_Pannels[static_cast<size_t>(pieceIndex)].Get();
        }
      }
      // Neither a trampoline nor a road matched: the segment places no piece and no items, and a
      // slope still pending waits for the next piece.
      if (pieceIndex == -1) continue;

      segParts = Split(strPub3_Level[k], itemSep);
      // Must be read before the new piece enters roadPanels; afterwards it would give the end of
      // that piece instead of its start.
      const float e = PanelEnd();
      spawnZ = e;

      Object* piece = nullptr;
      if (!Has(head, 'f')) {
        LogInfo("spRoad: " + FormatFloat(e) + " - " + tmpl->Name());
        piece = Instantiate(tmpl, {0, 0, e}, Quat(1, 0, 0, 0), BG_Parent.Get());
        roadPanels.push_back(piece);
        panelsSpawned += 1;
        if (Has(head, coinSpawnMark) && Has(head, trampMark)) PlaceTrampolineCoins(piece);
        // Only the road child is hidden. The piece stays in roadPanels, so its items are still
        // placed and the next piece starts after it.
        if (Has(head, jointMark) && !roadPanels.empty())
          if (Object* road = course::DirectChild(piece, course::TemplateName(piece))) road->SetActive(false);
      } else {
        PlaceFinish(k, head, e);
        finishPlaced = true;
      }

      // The finish may have replaced its segment's text with a random row.
      const std::string segText = strPub3_Level[k];
      // Has to come before the item loop: this slope was stored by an earlier segment, and an item
      // below may store a new one meant for the piece after this.
      ApplyPendingSlope(segText);
      segParts = Split(segText, itemSep);
      for (size_t i = 1; i < segParts.size(); ++i) {
        LogInfo("oCount: " + std::to_string(i) + " / " + std::to_string(segParts.size()) + " -- " + segParts[i]);
        PlaceItem(segParts[i], segText);
      }
    }
  }

  // Counted after the loop, so that the total includes the Vars components that the placed items
  // brought in under BG_Parent.
  if (BG_Parent) Sliced_Total = static_cast<int>(BG_Parent->GetComponentsInChildren<Vars>().size());
  SliceCounterUpdate();
  // A course without a finish ends at the start of its last piece. (A finish at a negative z,
  // placed as the first segment, is a real finish.)
  if (!finishPlaced && !roadPanels.empty())
    if (Object* last = roadPanels.back().Get()) finDist = last->Position().z;
}

// Relies on SpawnRoad having checked that pFinish[0] exists. The finishSegment flag stays set
// while the segment's items are placed and makes PlaceItem leave out arches.
void GameManager::PlaceFinish(size_t segment, const std::string& head, float e) {
  LogInfo("fin 1: " + head);
  finishSegment = true;
  finRoadDist = e;
  spawnZ = e;
  Object* finish = Instantiate(pFinish[0].Get(), {0, 0.05f, e}, Quat(1, 0, 0, 0), BG_Parent.Get());
  finDist = e;
  LogInfo("fin 3: " + head);
  if (Object* first = finish->Child(0))
    if (auto* spring = first->GetComponent<Spring_Jump>()) {
      spring->InfusedJumpSpeed = FinishJump;
      spring->InfusedJumpPower = FinisUp * MoveSpeed;
      spring->LastJump = true;
    }
  // With EndRand_Level 10, level 9 keeps the row written in its segment and level 10 is the first
  // to draw one.
  if (EndRand_Level <= static_cast<float>(Level)) DrawRandomRow(segment);
  Object* last = PlaceRewardRow(segment, e);
  if (!last) last = finish;
  // The z of the last child marks the far end; without children finDist_End keeps its earlier
  // value.
  if (last->ChildCount() > 0) finDist_End = last->Child(last->ChildCount() - 1)->Position().z;
  // The reward row, or the finish itself when there is no row, becomes the last piece, so the
  // segment's items are placed relative to it.
  roadPanels.push_back(last);
}

// Puts one coin group at each child of the piece's first child. In a piece that had no children,
// Child(0) is the new holder itself, which is empty, so the method returns without coins.
void GameManager::PlaceTrampolineCoins(Object* piece) {
  Object* holder = CreateObject("coins");
  holder->SetParent(piece);
  Object* marks = piece->Child(0);
  if (!marks || marks->ChildCount() == 0) return;
  if (pCoins.size() <= kTrampCoin || !pCoins[kTrampCoin]) {
    LogError("pCoins has no element 52 (the coin over trampolines): no coins over " + piece->Name());
    return;
  }
  const Object* coin = pCoins[kTrampCoin].Get();
  for (int i = 0; i < marks->ChildCount(); ++i) {
    Object* copy = Instantiate(coin, marks->Child(i)->Position(), Quat(1, 0, 0, 0), holder);
    if (auto* group = copy->GetComponent<AnimPlay_AutoDelay>())
      group->TrampCoins();
    else
      LogError("pCoins element 52 (" + coin->Name() + ") has no AnimPlay_AutoDelay on its root");
  }
}

// The strings are the names the visitor sees, and they match the members letter for letter,
// including spellings such as "FinisUp" and "EndRand_Lenght".
void GameManager::CourseFields(FieldVisitor& v) {
  // Course builder
  v.Field("pTrampolines", pTrampolines);
  v.Field("pCoins", pCoins);
  v.Field("FinishJump", FinishJump);
  v.Field("FinisUp", FinisUp);
  // Reward row
  v.Field("pAirTargets", pAirTargets);
  v.Field("EndGap", EndGap);
  v.Field("End_AirTarg_Spacing", End_AirTarg_Spacing);
  v.Field("EndRand_Level", EndRand_Level);
  v.Field("EndRand_Lenght", EndRand_Lenght);
  // Slopes, arches and formations
  v.Field("pSlopeJump", pSlopeJump);
  v.Field("pArch", pArch);
  v.Field("slp_JumpCoef", slp_JumpCoef);
  v.Field("JumpLandOffset", JumpLandOffset);
  v.Field("Trampolines_LandOffset", Trampolines_LandOffset);
  // Formation materials
  v.Field("Interior_Str", Interior_Str);
  v.Field("Exterior_Str", Exterior_Str);
  v.Field("Exterior_Mat", Exterior_Mat);
  v.Field("Interiormaterial_SplashColor", Interiormaterial_SplashColor);
  // Slice counter
  v.Field("k_Counter_Text_c", k_Counter_Text_c);
  v.Field("k_Counter_Text_t", k_Counter_Text_t);
  v.Field("progressK_knive", progressK_knive);
  v.Field("progressK_bar", progressK_bar);
  v.Field("progressK_Range", progressK_Range);
}
