// Reward row: the targets behind the finish that the final jump throws the pair over. The row
// is written in the finish segment, or drawn at random from EndRand_Level on.
#include "run/GameManager.h"

#include "engine/log/log.h"
#include "engine/random/random.h"
#include "run/CourseText.h"

using namespace engine;
using course::Has;
using course::Split;
using course::Without;

namespace {
// "x" + n, with "xx" made "x": the same text for "5" and "x5".
std::string Multiplier(const std::string& n) {
  std::string s(1, 'x');
  s.append(n);
  return course::ReplaceAll(s, "xx", "x");
}
}  // namespace

MaterialRef GameManager::FindRewardMat(const std::string& n) const {
  const std::string want = Multiplier(n);
  for (const MaterialRef& m : MatColors)
    if (m && m->name == want) return m;
  return nullptr;
}

void GameManager::DrawRandomRow(size_t segment) {
  std::string& text = strPub3_Level[segment];
  text = "f ";
  int c1 = 0, c2 = 0;
  rewardBag = Split("x1,x1,x1,x2,x2,x3,x3,x5,x5", ",");
  for (int d = 0; static_cast<float>(d) < EndRand_Lenght && !rewardBag.empty(); ++d) {
    // The last two draws take the bag's last element until x10 is in the row.
    if (EndRand_Lenght <= static_cast<float>(d + 2) && !Has(text, "x10"))
      bagPick = static_cast<int>(rewardBag.size()) - 1;
    else
      bagPick = RandomRange(0, static_cast<int>(rewardBag.size()));
    text += ";" + rewardBag[static_cast<size_t>(bagPick)] + ",";
    rewardBag.erase(rewardBag.begin() + bagPick);
    // At most five targets share a type.
    const int r = RandomRange(0, 100);
    const bool typeOne = r > 50 ? c1 < 5 : c2 >= 5;
    if (typeOne) {
      c1 += 1;
      text += "1";
    } else {
      c2 += 1;
      text += "2";
    }
    if (d == 4) rewardBag.push_back("x10");
  }
}

Object* GameManager::PlaceRewardRow(size_t segment, float e) {
  const std::string& text = strPub3_Level[segment];
  const std::vector<std::string> items = Split(Without(Without(text, 'f'), ' '), itemSep);
  LogInfo("fin 4: " + text);
  Object* last = nullptr;
  for (size_t i = 0; i < items.size(); ++i) {
    const std::string& item = items[i];
    if (item.empty() || !Has(item, listSep)) continue;
    const std::vector<std::string> parts = Split(item, listSep);
    const size_t t = i + 1 == items.size() ? 2 : (Has(parts[1], '1') ? 0 : 1);
    if (t >= pAirTargets.size() || !pAirTargets[t]) {
      LogError("pAirTargets has no template " + std::to_string(t) + ": reward target " + item + " skipped");
      continue;
    }
    Object* target = Instantiate(pAirTargets[t].Get(),
                                 {0, LastJumpHeight + 2, e + EndGap + End_AirTarg_Spacing * static_cast<float>(i)},
                                 Quat(1, 0, 0, 0), BG_Parent.Get());
    const std::string& n = parts[0];
    // The target checks read the multiplier back from this name.
    const std::string name = "reward_" + Without(n, 'x');
    target->SetName(name);
    for (int c = 0; c < target->ChildCount(); ++c) target->Child(c)->SetName(name);
    const MaterialRef m = FindRewardMat(Without(n, 'x'));
    for (MeshRenderer* r : target->GetComponentsInChildren<MeshRenderer>())
      if (!Has(r->GetObject()->Name(), "text")) r->SetSharedMaterial(m);
    for (TextMesh* label : target->GetComponentsInChildren<TextMesh>())
      label->text = Multiplier(n);
    last = target;
  }
  return last;
}
