#include "course/AnimPlay_AutoDelay.h"

#include "engine/anim/anim.h"
#include "engine/random/random.h"
#include "engine/ui/ui.h"
#include "run/CourseText.h"
#include "run/GameManager.h"

#include <typeinfo>

using namespace engine;

namespace {
constexpr float kActiveRange = 20;  // a group farther than this from the pivot does nothing

// The animator on o itself, by its exact type (the class is final): asked for every listed coin
// in every frame, so without the cast through the component hierarchy.
Animator* OwnAnimator(const Object* o) {
  for (const auto& c : o->Components())
    if (typeid(*c) == typeid(Animator)) return static_cast<Animator*>(c.get());
  return nullptr;
}

// The animator CoinCollect would play, found the same way (up to three first children down).
Animator* CoinAnimator(Object* o) {
  Animator* anim = OwnAnimator(o);
  for (int i = 0; i < 3 && !anim && o->ChildCount() > 0; ++i) {
    o = o->Child(0);
    anim = OwnAnimator(o);
  }
  return anim;
}

}  // namespace

void AnimPlay_AutoDelay::Fields(FieldVisitor& v) {
  v.Field("Check_FrowardOffset", Check_FrowardOffset);
  v.Field("LocalRangeAdd", LocalRangeAdd);
  v.Field("No_AllCollectText", No_AllCollectText);
}

void AnimPlay_AutoDelay::Methods(MethodTable& t) {
  t.Add("ParentToCoinsList", [this] { ParentToCoinsList(); });
}

void AnimPlay_AutoDelay::Start() {
  if (GetObject()->ChildCount() > 0) SortCoinsByZ();
  // Update's snapshots never hold more than the coins listed now.
  walk_.reserve(coins.size());
  rest_.reserve(coins.size());
}

void AnimPlay_AutoDelay::SortCoinsByZ() {
  unsorted.clear();
  for (const auto& child : GetObject()->Children()) unsorted.emplace_back(child.get());
  const size_t n = unsorted.size();
  for (size_t k = 0; k < n; ++k) {
    // Selection sort: the first of equal z wins, so a row keeps its child order.
    size_t best = 0;
    nearest = unsorted[0];
    for (size_t i = 0; i < unsorted.size(); ++i)
      if (unsorted[i]->Position().z < nearest->Position().z) {
        nearest = unsorted[i];
        best = i;
      }
    coins.push_back(nearest);
    unsorted.erase(unsorted.begin() + static_cast<std::ptrdiff_t>(best));
  }
  nearest = nullptr;
  filledWithCoins = !coins.empty();
}

// Groups over the same trampolines list the same coins: one that another group has taken (it
// plays the pickup, or has already switched itself off) is not counted again.
bool AnimPlay_AutoDelay::TakenAlready(Object* coin) const {
  if (!coin->ActiveInHierarchy()) return true;
  Animator* anim = CoinAnimator(coin);
  return anim && anim->CurrentState() == GameManager::instance->coinA_Pick;
}

void AnimPlay_AutoDelay::Take(Object* coin) {
  if (TakenAlready(coin)) return;
  GameManager::instance->CoinCollect(coin);
  tookAny = true;
}

void AnimPlay_AutoDelay::Update() {
  GameManager* gm = GameManager::instance;
  if (!gm || !gm->PlayerPivot || !gm->Char1M) return;
  const Vec3 own = GetObject()->Position();
  if (!(glm::distance(gm->PlayerPivot->Position(), own) < kActiveRange)) return;

  const Vec3 pickup = gm->Char1M->Position() + Vec3(0, 0, Check_FrowardOffset);
  const float range = gm->coin_PickUp_Range + LocalRangeAdd;
  // Each coin is tested once: walk a snapshot, skipping those a row pickup already removed.
  walk_.assign(coins.begin(), coins.end());
  const std::vector<Ref<Object>>& walk = walk_;
  auto listed = [this](const Object* o) {
    for (const Ref<Object>& c : coins)
      if (c.Get() == o) return true;
    return false;
  };
  // Until a coin is dropped every coin of the snapshot is still listed.
  bool dropped = false;
  auto drop = [this, &dropped](const Object* o) {
    std::erase_if(coins, [o](const Ref<Object>& c) { return c.Get() == o; });
    dropped = true;
  };
  for (const Ref<Object>& ref : walk) {
    Object* coin = ref.Get();
    if (!coin) {
      // A coin destroyed while listed (a course rebuilt under it) is simply gone.
      std::erase_if(coins, [](const Ref<Object>& c) { return !c; });
      continue;
    }
    if (dropped && !listed(coin)) continue;
    if (TakenAlready(coin)) {
      drop(coin);
      continue;
    }
    if (!(glm::distance(coin->Position(), pickup) < range)) continue;
    Take(coin);
    pickedZ = coin->Position().z;
    drop(coin);
    // The rest of its row, in other lanes too, goes with it.
    rest_.assign(coins.begin(), coins.end());
    for (const Ref<Object>& other : rest_)
      if (Object* o = other.Get(); o && o->Position().z == pickedZ) {
        Take(o);
        drop(o);
      }
  }

  if (coins.empty() && allCollectedShown == 0 && !No_AllCollectText && (tookAny || !filledWithCoins)) Praise();
}

void AnimPlay_AutoDelay::Praise() {
  allCollectedShown = 1;
  GameManager* gm = GameManager::instance;
  const std::vector<std::string> pieces = course::Split(gm->coolT_AllCoins, ",");
  if (!gm->Cool_Pref || !gm->Canvas) return;
  Object* praise = Instantiate(gm->Cool_Pref.Get(), gm->Canvas.Get());
  const std::string& pick = pieces[static_cast<size_t>(RandomRange(0, static_cast<int>(pieces.size())))];
  if (auto* text = praise->GetComponent<Text>()) text->text = pick;
}

void AnimPlay_AutoDelay::TrampCoins() {
  No_AllCollectText = false;
  LocalRangeAdd = 1;
  // The row's other coins are placed after this one; list them once they all exist.
  Invoke("ParentToCoinsList", 0.5f);
}

void AnimPlay_AutoDelay::ParentToCoinsList() {
  coins.clear();
  if (Object* parent = GetObject()->Parent())
    for (int i = 0; i < parent->ChildCount(); ++i) coins.emplace_back(parent->Child(i));
  allCollectedShown = 0;
  filledWithCoins = !coins.empty();
  tookAny = false;
}
