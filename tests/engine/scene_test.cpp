#include "engine/app/runtime.h"
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string_view>

using namespace engine;

namespace {

// Counts every message it gets; the log says in which order.
struct Probe final : ComponentOf<Probe> {
  static constexpr const char* kTypeName = "Probe";
  static inline std::vector<std::string>* log = nullptr;
  std::string tag = "p";
  int updates = 0;
  void Say(const char* what) {
    if (log) log->push_back(tag + ":" + what);
  }
  void Awake() override { Say("awake"); }
  void OnEnable() override { Say("enable"); }
  void Start() override { Say("start"); }
  void Update() override { ++updates; }
  void OnDisable() override { Say("disable"); }
  void OnDestroy() override { Say("destroy"); }
  void Fields(FieldVisitor& v) override { v.Field("tag", tag); }
};

struct Holder final : ComponentOf<Holder> {
  static constexpr const char* kTypeName = "Holder";
  Ref<Object> target, outside;
  void Fields(FieldVisitor& v) override {
    v.Field("target", target);
    v.Field("outside", outside);
  }
};

struct SceneTest : ::testing::Test {
  Runtime rt;
  std::vector<std::string> log;
  SceneTest() { Probe::log = &log; }
  ~SceneTest() override { Probe::log = nullptr; }
  void Frame() { rt.Frame(1.0f / 30); }
};

}  // namespace

TEST_F(SceneTest, LifecycleOrderOnCreateFrameAndDestroy) {
  Object* o = CreateObject("a");
  o->AddComponent<Probe>();
  EXPECT_EQ(log, (std::vector<std::string>{"p:awake", "p:enable"}));  // synchronous
  Frame();
  EXPECT_EQ(log.back(), "p:start");
  EXPECT_EQ(o->GetComponent<Probe>()->updates, 1);
  Destroy(o);
  EXPECT_EQ(log.back(), "p:start");  // deferred
  Frame();
  EXPECT_EQ(log, (std::vector<std::string>{"p:awake", "p:enable", "p:start", "p:disable", "p:destroy"}));
}

TEST_F(SceneTest, DestroyIsDeferredAndHandlesThenReadEmpty) {
  Object* root = CreateObject("root");
  Object* child = CreateObject("broken", root);
  Ref<Object> ref = child;
  Ref<Probe> comp = child->AddComponent<Probe>();
  Destroy(child);
  // Until the end of the frame it stays, findable by name.
  EXPECT_EQ(root->FindChild("broken"), child);
  EXPECT_TRUE(ref);
  EXPECT_TRUE(child->DestroyPending());
  child->SetName("broken1");
  EXPECT_EQ(root->FindChild("broken"), nullptr);
  rt.scene.FlushDestroys();
  EXPECT_FALSE(ref);
  EXPECT_FALSE(comp);
  EXPECT_EQ(root->ChildCount(), 0);
  // A new object reusing the slot is not reached by the old handle.
  Object* fresh = CreateObject("fresh");
  EXPECT_NE(ref.Get(), fresh);
  EXPECT_FALSE(ref);
}

TEST_F(SceneTest, HandlesReadTheirTargetsWhileTheHandleTableGrows) {
  Object* first = CreateObject("first");
  Ref<Object> early = first;
  std::vector<Ref<Object>> many;
  for (int i = 0; i < 20000; ++i) many.emplace_back(CreateObject("o", first));  // the table moves
  EXPECT_EQ(early.Get(), first);
  EXPECT_EQ(many.back()->Parent(), first);
  Destroy(first);
  rt.scene.FlushDestroys();
  EXPECT_FALSE(early);
  EXPECT_FALSE(many.front());
  EXPECT_FALSE(many.back());
}

TEST_F(SceneTest, DestroyTakesTheSubtreeAndAnAncestorWins) {
  Object* a = CreateObject("a");
  Object* b = CreateObject("b", a);
  Ref<Object> c = CreateObject("c", b);
  Destroy(b);
  Destroy(a);
  Frame();
  EXPECT_FALSE(c);
  EXPECT_EQ(rt.scene.ObjectCount(), 0u);
}

TEST_F(SceneTest, InactiveObjectsGetNoStepsAndReactivationEnablesAgain) {
  Object* parent = CreateObject("parent");
  Object* o = CreateObject("o", parent);
  auto* p = o->AddComponent<Probe>();
  Frame();
  parent->SetActive(false);
  EXPECT_FALSE(o->ActiveInHierarchy());
  EXPECT_TRUE(o->ActiveSelf());
  Frame();
  EXPECT_EQ(p->updates, 1);
  EXPECT_EQ(log.back(), "p:disable");
  parent->SetActive(true);
  EXPECT_EQ(log.back(), "p:enable");
  Frame();
  EXPECT_EQ(p->updates, 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "p:start"), 1);
  EXPECT_EQ(std::count(log.begin(), log.end(), "p:awake"), 1);
}

namespace {
// Switches another object on or off from its own enable and disable messages.
struct Switcher final : ComponentOf<Switcher> {
  static constexpr const char* kTypeName = "Switcher";
  Ref<Object> onEnable, onDisable;  // handles: the scene's teardown may free them first
  bool to = false;
  void OnEnable() override {
    if (Object* o = onEnable.Get()) o->SetActive(to);
  }
  void OnDisable() override {
    if (Object* o = onDisable.Get()) o->SetActive(to);
  }
};
}  // namespace

TEST_F(SceneTest, ActivityChangedFromInsideAnActivityWalkReachesBothSubtreesOnce) {
  // a's subtree and b's subtree each hold probes; switching one from the other's messages runs
  // a walk inside a walk, and neither may lose or repeat a message.
  Object* a = CreateObject("a");
  Object* b = CreateObject("b");
  for (Object* root : {a, b})
    for (const char* name : {"1", "2"}) {
      Object* child = CreateObject(std::string(root->Name()) + name, root);
      child->AddComponent<Probe>()->tag = child->Name();
      CreateObject(child->Name() + "x", child)->AddComponent<Probe>()->tag = child->Name() + "x";
    }
  auto* sw = a->AddComponent<Switcher>();
  sw->onDisable = b;
  sw->onEnable = b;
  Frame();
  log.clear();
  sw->to = false;
  a->SetActive(false);  // a's disables, and inside them b's
  auto disables = [&] { return std::count_if(log.begin(), log.end(), [](auto& l) { return l.ends_with(":disable"); }); };
  EXPECT_EQ(disables(), 8) << ::testing::PrintToString(log);
  EXPECT_FALSE(b->ActiveSelf());
  log.clear();
  sw->to = true;
  a->SetActive(true);  // a's enables, and inside them b's
  auto enables = [&] { return std::count_if(log.begin(), log.end(), [](auto& l) { return l.ends_with(":enable"); }); };
  EXPECT_EQ(enables(), 8) << ::testing::PrintToString(log);
  EXPECT_TRUE(b->ActiveInHierarchy());
  // Parents before children in each walk.
  auto at = [&](const std::string& l) { return std::find(log.begin(), log.end(), l) - log.begin(); };
  EXPECT_LT(at("a1:enable"), at("a1x:enable"));
  EXPECT_LT(at("b2:enable"), at("b2x:enable"));
}

TEST_F(SceneTest, StructureChangesCountCreationsAndDestroysOnly) {
  Object* o = CreateObject("o");
  Frame();
  uint64_t n = rt.scene.StructureChanges();
  o->SetLocalPosition({1, 2, 3});
  o->SetActive(false);
  o->SetActive(true);
  Frame();
  EXPECT_EQ(rt.scene.StructureChanges(), n) << "moves and activity are no structure";
  struct Step { const char* what; std::function<void()> change; } steps[] = {
      {"object", [&] { CreateObject("p", o); }},
      {"component", [&] { o->AddComponent<Probe>(); }},
      {"destroy", [&] { Destroy(o); Frame(); }},
  };
  for (auto& s : steps) {
    n = rt.scene.StructureChanges();
    s.change();
    EXPECT_GT(rt.scene.StructureChanges(), n) << s.what;
  }
}

TEST_F(SceneTest, AwakeWaitsForFirstActivation) {
  Object* o = CreateObject("o");
  o->SetActive(false);
  auto* p = o->AddComponent<Probe>();
  EXPECT_TRUE(log.empty());
  p->tag = "set-before-awake";
  o->SetActive(true);
  EXPECT_EQ(log.front(), "set-before-awake:awake");
}

TEST_F(SceneTest, TemplatesCopyWithCloneNameLocalPoseAndRemappedReferences) {
  // A template tree: root with a child; a component on the root refers to the child.
  auto tmpl = MakeDetachedObject("Coin");
  tmpl->SetLocalPosition({1, 2, 3});
  tmpl->SetLocalScale({2, 2, 2});
  Object* inner = AttachDetachedChild(tmpl.get(), MakeDetachedObject("Inner"));
  inner->SetActive(false);
  Object* sceneObj = CreateObject("SceneThing");
  auto* h = tmpl->AddComponent<Holder>();
  h->target = inner;
  h->outside = sceneObj;
  EXPECT_TRUE(tmpl->IsTemplate());

  Object* parent = CreateObject("parent");
  parent->SetPosition({10, 0, 0});
  Object* copy = Instantiate(tmpl.get(), parent);
  EXPECT_EQ(copy->Name(), "Coin(Clone)");
  EXPECT_EQ(copy->Child(0)->Name(), "Inner");
  EXPECT_FALSE(copy->Child(0)->ActiveSelf());
  EXPECT_EQ(copy->LocalPosition(), Vec3(1, 2, 3));
  EXPECT_EQ(copy->Position(), Vec3(11, 2, 3));
  auto* hc = copy->GetComponent<Holder>();
  EXPECT_EQ(hc->target.Get(), copy->Child(0));   // into the copy
  EXPECT_EQ(hc->outside.Get(), sceneObj);        // outside references stay
  EXPECT_EQ(tmpl->Name(), "Coin");                // the template is untouched

  Object* placed = Instantiate(tmpl.get(), {0, 0, 50}, Euler(0, 180, 0), parent);
  EXPECT_NEAR(placed->Position().z, 50, 1e-5);
  EXPECT_NEAR(placed->Forward().z, -1, 1e-5);
  EXPECT_EQ(placed->LocalScale(), Vec3(2, 2, 2));
}

TEST_F(SceneTest, FilteredCopiesLeaveOutWhatTheFiltersTurnDownAndMapOnlyObjects) {
  auto tmpl = MakeDetachedObject("Root");
  Object* kept = AttachDetachedChild(tmpl.get(), MakeDetachedObject("Kept"));
  Object* dropped = AttachDetachedChild(tmpl.get(), MakeDetachedObject("Dropped"));
  Object* under = AttachDetachedChild(dropped, MakeDetachedObject("Under"));
  auto* h = tmpl->AddComponent<Holder>();
  h->target = kept;
  kept->AddComponent<Probe>();
  kept->AddComponent<Holder>();
  std::map<const Object*, Object*> copies;
  auto copy = CopyTreeFiltered(
      tmpl.get(), [&](const Object* o) { return o != dropped; },
      [](const Component* c) { return std::string_view(c->TypeName()) != "Probe"; }, &copies);
  ASSERT_EQ(copy->ChildCount(), 1);
  Object* keptCopy = copy->Child(0);
  EXPECT_EQ(keptCopy->Name(), "Kept");
  EXPECT_EQ(keptCopy->GetComponent<Probe>(), nullptr);
  EXPECT_NE(keptCopy->GetComponent<Holder>(), nullptr);
  EXPECT_EQ(copy->GetComponent<Holder>()->target.Get(), keptCopy);
  // Objects only, each to its own copy; a dropped subtree is not in the map.
  EXPECT_EQ(copies, (std::map<const Object*, Object*>{{tmpl.get(), copy.get()}, {kept, keptCopy}}));
  EXPECT_EQ(copies.count(under), 0u);
}

TEST_F(SceneTest, ComponentSearchesFollowHierarchyOrderAndActivity) {
  Object* root = CreateObject("root");
  Object* a = CreateObject("a", root);
  Object* a1 = CreateObject("a1", a);
  Object* b = CreateObject("b", root);
  a1->AddComponent<Probe>()->tag = "a1";
  b->AddComponent<Probe>()->tag = "b";
  EXPECT_EQ(root->GetComponentInChildren<Probe>()->tag, "a1");  // depth first, in child order
  a->SetActive(false);
  EXPECT_EQ(root->GetComponentInChildren<Probe>()->tag, "b");
  EXPECT_EQ(root->GetComponentsInChildren<Probe>().size(), 1u);
  EXPECT_EQ(root->GetComponentsInChildren<Probe>(true).size(), 2u);
  EXPECT_EQ(a1->GetComponentInParent<Probe>()->tag, "a1");
  EXPECT_EQ(rt.scene.Find("a1"), nullptr);  // name search skips inactive objects
  EXPECT_EQ(rt.scene.Find("b"), b);
  EXPECT_EQ(root->FindChild("a/a1"), a1);
  EXPECT_EQ(root->FindChild("a/zz"), nullptr);
}

TEST_F(SceneTest, SetParentKeepsWorldPoseAndSiblingsGetEqualWorldZ) {
  Object* p = CreateObject("p");
  p->SetPosition({0, 0, 123.456f});
  p->SetRotation(Euler(0, 90, 0));
  p->SetLocalScale({2, 2, 2});
  Object* c = CreateObject("c");
  c->SetPosition({1, 2, 3});
  c->SetParent(p);
  EXPECT_NEAR(c->Position().x, 1, 1e-4);
  EXPECT_NEAR(c->Position().y, 2, 1e-4);
  EXPECT_NEAR(c->Position().z, 3, 1e-4);
  Object* s1 = CreateObject("s1", p);
  Object* s2 = CreateObject("s2", p);
  s1->SetLocalPosition({-3, 0, 7.1f});
  s2->SetLocalPosition({-3, 5, 7.1f});
  EXPECT_EQ(s1->Position().x, s2->Position().x);  // bitwise equal, as the checks compare them
}

TEST_F(SceneTest, EulerAnglesReadBackInto0To360) {
  Object* o = CreateObject("o");
  o->SetLocalEulerAngles({-60, 45, 0});
  Vec3 e = o->LocalEulerAngles();
  EXPECT_NEAR(e.x, 300, 1e-3);
  EXPECT_NEAR(e.y, 45, 1e-3);
}

TEST_F(SceneTest, SceneReloadKeepsPersistentRoots) {
  Object* keep = CreateObject("keep");
  DontDestroyOnLoad(keep);
  Ref<Object> gone = CreateObject("gone");
  rt.scene.DestroyAll(true);
  EXPECT_FALSE(gone);
  EXPECT_EQ(rt.scene.Find("keep"), keep);
}

// ---- Dispatch: each step phase calls the components that override its message --------------
namespace {

std::vector<std::string>* gSteps = nullptr;
void Step(const std::string& s) {
  if (gSteps) gSteps->push_back(s);
}

struct OnlyLate final : ComponentOf<OnlyLate> {
  static constexpr const char* kTypeName = "OnlyLate";
  void LateUpdate() override { Step("late"); }
};
// Overrides kept private, as game components often declare them.
class PrivateSteps final : public ComponentOf<PrivateSteps> {
 public:
  static constexpr const char* kTypeName = "PrivateSteps";

 private:
  void FixedUpdate() override { Step("fixed"); }
  void OnGUI() override { Step("gui"); }
};
// The message comes from a base between it and Component.
struct UpdatingBase : Component {
  void Update() override { Step("base-update"); }
};
struct FromBase final : ComponentOf<FromBase, UpdatingBase> {
  static constexpr const char* kTypeName = "FromBase";
};
// Written without the helper: it is sent every message, like before.
struct HandWritten final : Component {
  const char* TypeName() const override { return "HandWritten"; }
  std::unique_ptr<Component> Clone() const override { return std::make_unique<HandWritten>(*this); }
  void Update() override { Step("hand-update"); }
};
struct Quiet final : ComponentOf<Quiet> {
  static constexpr const char* kTypeName = "Quiet";
};
// Acts on others from its Update: which of them still get this frame's Update.
struct Meddler final : ComponentOf<Meddler> {
  static constexpr const char* kTypeName = "Meddler";
  std::function<void()> act;
  void Update() override {
    Step("meddler");
    // Taken out first: the action may destroy this component (a scene cleared from inside).
    auto now = std::move(act);
    act = nullptr;
    if (now) now();
  }
};
struct Named final : ComponentOf<Named> {
  static constexpr const char* kTypeName = "Named";
  std::string name;
  void Update() override { Step(name); }
};

struct FrameDispatchTest : SceneTest {
  std::vector<std::string> steps;
  FrameDispatchTest() { gSteps = &steps; }
  ~FrameDispatchTest() override { gSteps = nullptr; }
};

}  // namespace

TEST_F(FrameDispatchTest, ComponentsDeclareTheirMessagesByOverridingThem) {
  struct Case {
    uint32_t got, want;
    const char* what;
  };
  const Case cases[] = {
      {OnlyLate().FrameMessages(), kLateUpdateMessage, "a public override"},
      {PrivateSteps().FrameMessages(), kFixedUpdateMessage | kOnGUIMessage, "private overrides"},
      {FromBase().FrameMessages(), kUpdateMessage, "an override in a base class"},
      {HandWritten().FrameMessages(), kAllFrameMessages, "no ComponentOf: every message"},
      {Quiet().FrameMessages(), 0u, "no override"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(FrameDispatchTest, EachPhaseCallsItsComponentsInCreationOrder) {
  Object* o = CreateObject("o");
  o->AddComponent<OnlyLate>();
  o->AddComponent<PrivateSteps>();
  CreateObject("p")->AddComponent<FromBase>();
  o->AddComponent<HandWritten>();
  o->AddComponent<Quiet>();
  Frame();
  // A frame has two GUI passes.
  EXPECT_EQ(steps, (std::vector<std::string>{"fixed", "base-update", "hand-update", "late", "gui", "gui"}));
}

TEST_F(FrameDispatchTest, ChangesDuringAPhaseApplyAsTheWalkReachesThem) {
  // Order: meddler, a, b, c. The meddler disables a, re-enables b, deactivates c's object and
  // creates d: a and c are skipped, b is called, d first runs in the next frame.
  Object* root = CreateObject("root");
  auto* meddler = root->AddComponent<Meddler>();
  auto* a = CreateObject("a", root)->AddComponent<Named>();
  auto* b = CreateObject("b", root)->AddComponent<Named>();
  Object* cObject = CreateObject("c", root);
  auto* c = cObject->AddComponent<Named>();
  a->name = "a", b->name = "b", c->name = "c";
  b->SetEnabled(false);
  Frame();
  EXPECT_EQ(steps, (std::vector<std::string>{"meddler", "a", "c"}));
  steps.clear();
  meddler->act = [&] {
    a->SetEnabled(false);
    b->SetEnabled(true);
    cObject->SetActive(false);
    CreateObject("d", root)->AddComponent<Named>()->name = "d";
  };
  Frame();
  EXPECT_EQ(steps, (std::vector<std::string>{"meddler", "b"}));
  steps.clear();
  Frame();
  EXPECT_EQ(steps, (std::vector<std::string>{"meddler", "b", "d"}));
}

TEST_F(FrameDispatchTest, DestroyedAndPendingComponentsAreSkippedAndForgotten) {
  Object* root = CreateObject("root");
  auto* meddler = root->AddComponent<Meddler>();
  Object* a = CreateObject("a", root);
  a->AddComponent<Named>()->name = "a";
  Object* b = CreateObject("b", root);
  b->AddComponent<Named>()->name = "b";
  meddler->act = [&] { Destroy(a); };
  Frame();  // a's object waits for the end of the frame: its Update is not called
  EXPECT_EQ(steps, (std::vector<std::string>{"meddler", "b"}));
  steps.clear();
  // A scene cleared from inside a message leaves no dangling entry behind in the walk.
  meddler->act = [&] { rt.scene.DestroyAll(false); };
  Frame();
  EXPECT_EQ(steps, (std::vector<std::string>{"meddler"}));
  steps.clear();
  CreateObject("e")->AddComponent<Named>()->name = "e";
  Frame();
  EXPECT_EQ(steps, (std::vector<std::string>{"e"}));
}

TEST_F(FrameDispatchTest, TypeListsHoldExactlyTheLiveComponentsOfThatType) {
  Object* o = CreateObject("o");
  o->AddComponent<Named>();
  auto* second = o->AddComponent<Named>();
  o->AddComponent<Quiet>();
  EXPECT_EQ(rt.scene.ComponentsOfType<Named>().size(), 2u);
  EXPECT_TRUE(rt.scene.ComponentsOfType<OnlyLate>().empty());
  Destroy(second);
  Frame();
  ASSERT_EQ(rt.scene.ComponentsOfType<Named>().size(), 1u);
  EXPECT_EQ(rt.scene.ComponentsOfType<Named>()[0], o->GetComponent<Named>());
  // A type asked for before its first component exists, and again after.
  auto* late = o->AddComponent<OnlyLate>();
  ASSERT_EQ(rt.scene.ComponentsOfType<OnlyLate>().size(), 1u);
  EXPECT_EQ(rt.scene.ComponentsOfType<OnlyLate>()[0], late);
  // A reload keeps asking the same lists.
  rt.scene.DestroyAll(false);
  EXPECT_TRUE(rt.scene.ComponentsOfType<Named>().empty());
  CreateObject("again")->AddComponent<Named>();
  EXPECT_EQ(rt.scene.ComponentsOfType<Named>().size(), 1u);
}

TEST_F(FrameDispatchTest, TypedSearchesMatchExactFinalTypesAndEveryDerivedOneOfABase) {
  Object* root = CreateObject("root");
  Object* child = CreateObject("child", root);
  auto* named = root->AddComponent<Named>();
  auto* fromBase = child->AddComponent<FromBase>();
  auto* hand = child->AddComponent<HandWritten>();
  auto* quiet = child->AddComponent<Quiet>();
  EXPECT_EQ(root->GetComponent<Named>(), named);
  EXPECT_EQ(root->GetComponent<Quiet>(), nullptr);  // another final type, on another object
  EXPECT_EQ(child->GetComponent<UpdatingBase>(), fromBase);  // a base finds what derives from it
  EXPECT_EQ(child->GetComponent<Component>(), fromBase);
  EXPECT_EQ(child->GetComponent<HandWritten>(), hand);
  EXPECT_EQ(root->GetComponentInChildren<Quiet>(), quiet);
  EXPECT_EQ(root->GetComponentsInChildren<Component>().size(), 4u);
  EXPECT_EQ(root->GetComponentsInChildren<UpdatingBase>(), std::vector<UpdatingBase*>{fromBase});
  EXPECT_EQ(child->GetComponentInParent<Named>(), named);
  EXPECT_EQ(rt.scene.FindComponent<HandWritten>(), hand);
  EXPECT_EQ(rt.scene.FindComponents<Quiet>(), std::vector<Quiet*>{quiet});
  // A slot takes only its own type; anything else, or nothing, leaves it empty.
  TypedComponentSlot<Quiet> slot;
  slot.Set(quiet);
  EXPECT_EQ(slot.Target(), quiet);
  slot.Set(named);
  EXPECT_EQ(slot.Target(), nullptr);
  slot.Set(quiet);
  slot.Set(nullptr);
  EXPECT_EQ(slot.Target(), nullptr);
}

// ---- World pose cache: every way a pose changes is seen by the next read -----------------------
namespace {

// World values computed from the local ones, with no cache.
Mat4 FreshWorld(const Object* o) {
  Mat4 local = glm::translate(Mat4(1.0f), o->LocalPosition()) * glm::mat4_cast(o->LocalRotation()) *
               glm::scale(Mat4(1.0f), o->LocalScale());
  return o->Parent() ? FreshWorld(o->Parent()) * local : local;
}
Quat FreshRotation(const Object* o) {
  return o->Parent() ? FreshRotation(o->Parent()) * o->LocalRotation() : o->LocalRotation();
}
Vec3 FreshScale(const Object* o) { return o->Parent() ? FreshScale(o->Parent()) * o->LocalScale() : o->LocalScale(); }

void ExpectFresh(const Object* o, const std::string& what) {
  EXPECT_EQ(o->LocalToWorld(), FreshWorld(o)) << what << ": " << o->Path();
  EXPECT_EQ(o->Rotation(), FreshRotation(o)) << what << ": " << o->Path();
  EXPECT_EQ(o->LossyScale(), FreshScale(o)) << what << ": " << o->Path();
  Vec3 position = o->Parent() ? Vec3(FreshWorld(o->Parent()) * Vec4(o->LocalPosition(), 1.0f)) : o->LocalPosition();
  EXPECT_EQ(o->Position(), position) << what << ": " << o->Path();
  EXPECT_EQ(o->WorldToLocal(), glm::inverse(FreshWorld(o))) << what << ": " << o->Path();
}

// A change made to a warm pose cache, named for the failure message.
struct PoseChange {
  const char* what;
  std::function<void()> change;
};

}  // namespace

TEST_F(SceneTest, WorldPoseCacheFollowsEveryKindOfChange) {
  // a/b/c and a second root d; every case starts from warm caches.
  Object* a = CreateObject("a");
  Object* b = CreateObject("b", a);
  Object* c = CreateObject("c", b);
  Object* d = CreateObject("d");
  a->SetLocalPosition({1, 2, 3});
  a->SetLocalEulerAngles({0, 30, 0});
  b->SetLocalPosition({0, 1, 5});
  b->SetLocalScale({2, 2, 2});
  c->SetLocalPosition({1, 0, 0});
  d->SetLocalPosition({-4, 0, 9});
  d->SetLocalEulerAngles({10, 0, 20});
  const PoseChange cases[] = {
      {"local position of the root", [&] { a->SetLocalPosition({7, 0, -2}); }},
      {"local rotation of the middle", [&] { b->SetLocalRotation(Euler({0, 0, 45})); }},
      {"local Euler angles of the root", [&] { a->SetLocalEulerAngles({5, 60, 0}); }},
      {"local scale of the middle", [&] { b->SetLocalScale({1, 3, 0.5f}); }},
      {"world position of the middle", [&] { b->SetPosition({10, 10, 10}); }},
      {"world rotation of the middle", [&] { b->SetRotation(Euler({0, 90, 0})); }},
      {"translate and rotate the root", [&] { a->Translate({0, 0, 2}), a->Rotate({0, 15, 0}); }},
      {"look at", [&] { b->LookAt({0, 0, 100}); }},
      {"re-parent keeping the world pose", [&] { b->SetParent(d); }},
      {"re-parent keeping the local pose", [&] { b->SetParent(a, false); }},
      {"re-parent to the root", [&] { c->SetParent(nullptr); }},
      {"re-parent under a moved branch", [&] { c->SetParent(b), b->SetLocalPosition({3, 3, 3}); }},
      {"deactivate and move, then activate", [&] { a->SetActive(false), a->SetLocalPosition({0, 0, 1}), a->SetActive(true); }},
  };
  for (const PoseChange& k : cases) {
    for (Object* o : {a, b, c, d})
      (void)o->LocalToWorld(), (void)o->Rotation(), (void)o->LossyScale(), (void)o->WorldToLocal(), (void)o->Position();
    k.change();
    for (Object* o : {c, b, a, d}) ExpectFresh(o, k.what);  // the deepest first: it fills the chain
  }
}

// A world position is cached from the parent's world alone, so it can be held by an object
// whose own world is still dirty (its rotation was just written, as a limb's every frame):
// marking must not stop at such an object.
TEST_F(SceneTest, WorldPositionCachedUnderADirtyOwnPoseFollowsItsAncestors) {
  Object* a = CreateObject("a");
  Object* b = CreateObject("b", a);
  Object* c = CreateObject("c", b);
  Object* d = CreateObject("d");
  c->SetLocalPosition({1, 2, 0});
  d->SetLocalPosition({0, 0, 4});
  const PoseChange cases[] = {
      {"the grandparent moved", [&] { a->SetLocalPosition({0, 5, 0}); }},
      {"the parent turned", [&] { b->SetLocalEulerAngles({0, 90, 0}); }},
      {"the parent scaled", [&] { b->SetLocalScale({3, 1, 1}); }},
      {"the parent re-parented", [&] { b->SetParent(d, false); }},
      {"itself re-parented", [&] { c->SetParent(a, false); }},
      {"itself moved", [&] { c->SetLocalPosition({-1, 0, 0}); }},
  };
  for (const PoseChange& k : cases) {
    (void)c->Parent()->LocalToWorld();
    c->SetLocalEulerAngles({30, 0, 0});  // its own world is dirty from here on
    (void)c->Position();
    k.change();
    ExpectFresh(c, k.what);
  }
}

TEST_F(SceneTest, WorldPoseCacheOfCopiesAndAttachedTrees) {
  Object* parent = CreateObject("parent");
  parent->SetLocalPosition({0, 0, 50});
  parent->SetLocalScale({2, 1, 1});
  // A template read while detached, then copied under a parent and at a world pose.
  auto tmpl = MakeDetachedObject("tmpl");
  tmpl->SetLocalPosition({1, 0, 0});
  Object* part = AttachDetachedChild(tmpl.get(), MakeDetachedObject("part"));
  part->SetLocalPosition({0, 1, 0});
  (void)part->Position();
  Object* copy = Instantiate(tmpl.get(), parent);
  ExpectFresh(copy, "copy under a parent");
  ExpectFresh(copy->Child(0), "copy's child");
  Object* placed = Instantiate(tmpl.get(), Vec3(5, 5, 5), Euler({0, 90, 0}), parent);
  ExpectFresh(placed->Child(0), "copy at a world pose");
  EXPECT_LT(glm::length(placed->Position() - Vec3(5, 5, 5)), 1e-4f);
  // A part attached to a tree whose caches are warm.
  (void)tmpl->LocalToWorld();
  auto lone = MakeDetachedObject("late");
  lone->SetLocalPosition({0, 0, 3});
  (void)lone->Position();  // warm as a root of its own
  Object* late = AttachDetachedChild(part, std::move(lone));
  ExpectFresh(late, "attached to a detached tree");
  tmpl->SetLocalPosition({9, 9, 9});
  ExpectFresh(late, "its new root moved");
  parent->SetLocalPosition({1, 1, 1});
  ExpectFresh(copy->Child(0), "after the parent moved");
}

// ---- Activity in the hierarchy: kept up to date at every switch and re-parenting ---------------
namespace {

bool ActiveUpTheChain(const Object* o) {
  for (; o; o = o->Parent())
    if (!o->ActiveSelf()) return false;
  return true;
}

void ExpectActivityOfTree(const Object* o, const std::string& what) {
  EXPECT_EQ(o->ActiveInHierarchy(), ActiveUpTheChain(o)) << what << ": " << o->Path();
  for (auto& c : o->Components())
    EXPECT_EQ(c->IsActiveAndEnabled(), c->Enabled() && ActiveUpTheChain(o)) << what << ": " << o->Path();
  for (auto& ch : o->Children()) ExpectActivityOfTree(ch.get(), what);
}

// Reads, from inside an activity walk, whether the objects below it count as active yet.
struct ActivityWitness final : ComponentOf<ActivityWitness> {
  static constexpr const char* kTypeName = "ActivityWitness";
  Ref<Object> below;
  std::vector<std::string> seen;
  void OnEnable() override { Note("enable"); }
  void OnDisable() override { Note("disable"); }
  void Note(const char* when) {
    if (Object* o = below.Get()) seen.push_back(std::string(when) + (o->ActiveInHierarchy() ? ":active" : ":inactive"));
  }
};

}  // namespace

TEST_F(SceneTest, ActivityInTheHierarchyFollowsEveryKindOfChange) {
  // a/b/c/e, a second root d, and a template with a switched-off part.
  Object* a = CreateObject("a");
  Object* b = CreateObject("b", a);
  Object* c = CreateObject("c", b);
  CreateObject("e", c)->AddComponent<Probe>();
  Object* d = CreateObject("d");
  b->AddComponent<Probe>();
  auto tmpl = MakeDetachedObject("T");
  AttachDetachedChild(tmpl.get(), MakeDetachedObject("off"))->SetActive(false);
  AttachDetachedChild(tmpl->Child(0), MakeDetachedObject("under"));
  AttachDetachedChild(tmpl.get(), MakeDetachedObject("on"))->AddComponent<Probe>();
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"switch the root off", [&] { a->SetActive(false); }},
      {"switch a child on under a switched-off root", [&] { c->SetActive(false), c->SetActive(true); }},
      {"switch the root on", [&] { a->SetActive(true); }},
      {"switch the middle off", [&] { b->SetActive(false); }},
      {"create under a switched-off object", [&] { CreateObject("new", c); }},
      {"move a branch out from under it", [&] { c->SetParent(d); }},
      {"move it back under", [&] { c->SetParent(b, false); }},
      {"make the switched-off middle a root", [&] { b->SetParent(nullptr); }},
      {"switch it on as a root", [&] { b->SetActive(true); }},
      {"switch off a root and move a branch under it", [&] { d->SetActive(false), c->SetParent(d); }},
      {"copy a template under a switched-off object", [&] { Instantiate(tmpl.get(), d); }},
      {"copy a template under an active object", [&] { Instantiate(tmpl.get(), b); }},
      {"switch everything on", [&] { d->SetActive(true); }},
      {"disable a component", [&] { b->GetComponent<Probe>()->SetEnabled(false); }},
  };
  for (const Case& k : cases) {
    k.change();
    for (auto& r : rt.scene.Roots()) ExpectActivityOfTree(r.get(), k.what);
  }
  ExpectActivityOfTree(tmpl.get(), "the template");
}

TEST_F(SceneTest, ActivityWalkMessagesSeeTheWholeSubtreeInItsNewState) {
  // The disable and enable messages of a switch run parents first; a parent's message already
  // sees its subtree in the state the switch leads to.
  Object* top = CreateObject("top");
  Object* mid = CreateObject("mid", top);
  Object* leaf = CreateObject("leaf", mid);
  auto* w = top->AddComponent<ActivityWitness>();
  w->below = leaf;
  Frame();
  w->seen.clear();
  top->SetActive(false);
  top->SetActive(true);
  EXPECT_EQ(w->seen, (std::vector<std::string>{"disable:inactive", "enable:active"}));
}
