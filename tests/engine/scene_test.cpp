#include "engine/app/runtime.h"
#include "engine/scene/scene.h"

#include <gtest/gtest.h>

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
