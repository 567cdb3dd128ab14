// Particle collisions: a particle whose step crosses a collider dies there and leaves an event;
// the system's components hear once per object hit and read that object's events.
#include <gtest/gtest.h>

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"

using namespace engine;

namespace {

// Records each collision message with the events it can read.
struct ParticleListener final : ComponentOf<ParticleListener> {
  static constexpr const char* kTypeName = "ParticleListener";
  void OnParticleCollision(Object* other) override {
    names.push_back(other->Name());
    std::vector<ParticleSystem::CollisionEvent> list;
    counts.push_back(GetObject()->GetComponent<ParticleSystem>()->GetCollisionEvents(other, list));
    events.insert(events.end(), list.begin(), list.end());
  }
  std::vector<std::string> names;
  std::vector<int> counts;
  std::vector<ParticleSystem::CollisionEvent> events;
};

struct ParticleCollisionTest : ::testing::Test {
  Runtime rt;
  ParticleSystem* ps = nullptr;
  ParticleListener* listener = nullptr;

  ParticleCollisionTest() {
    SetLogEcho(false);
    Box("Left", {-3, 0, 0});
    Box("Right", {3, 0, 0});
    Box("Hidden", {0, 0, 6})->SetLayer(5);
    Object* emitter = CreateObject("Emitter");
    ps = emitter->AddComponent<ParticleSystem>();
    ps->rate = 0;
    ps->gravity = 0;
    ps->collision = true;
    ps->collidesWith = LayerMask{~(1u << 5)};
    listener = emitter->AddComponent<ParticleListener>();
  }
  ~ParticleCollisionTest() override { SetLogEcho(true); }

  // A 2 x 1 x 2 box with its top at y = 0.5.
  static Object* Box(const std::string& name, Vec3 at) {
    Object* o = CreateObject(name);
    o->SetPosition(at);
    o->AddComponent<BoxCollider>()->size = {2, 1, 2};
    return o;
  }
  // A particle 1.2 above y = 0 falling one unit per 1/30 s frame.
  void Drop(float x, float z) { ps->particles.push_back({{x, 1.2f, z}, {0, -30, 0}, {1, 1, 1, 1}, 0, 10, 0.3f}); }
  void Frame() { rt.Frame(1.0f / 30); }
};

TEST_F(ParticleCollisionTest, OneMessagePerObjectHitWithThatObjectsEvents) {
  Drop(-3, 0);    // Left
  Drop(3.5f, 0);  // Right
  Drop(-2.5f, 0.5f);  // Left again
  Drop(10, 0);    // nothing there
  Drop(0, 6);     // on a layer the particles do not collide with
  Frame();
  EXPECT_EQ(listener->names, (std::vector<std::string>{"Left", "Right"}));
  EXPECT_EQ(listener->counts, (std::vector<int>{2, 1}));
  ASSERT_EQ(listener->events.size(), 3u);
  const Vec3 points[] = {{-3, 0.5f, 0}, {-2.5f, 0.5f, 0.5f}, {3.5f, 0.5f, 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(glm::distance(listener->events[i].intersection, points[i]), 0, 1e-4f) << i;
    EXPECT_NEAR(glm::distance(listener->events[i].normal, Vec3(0, 1, 0)), 0, 1e-4f) << i;
    EXPECT_EQ(listener->events[i].velocity, Vec3(0, -30, 0)) << i;
  }
  EXPECT_EQ(ps->CollisionEvents().size(), 3u);
  EXPECT_EQ(ps->particles.size(), 2u) << "the particles that hit die there";

  // The next step has no new hits: no message, and the event list is empty.
  Frame();
  EXPECT_EQ(listener->names.size(), 2u);
  std::vector<ParticleSystem::CollisionEvent> list{{}};
  EXPECT_EQ(ps->GetCollisionEvents(CurrentScene().Find("Left"), list), 0);
  EXPECT_TRUE(list.empty()) << "the list is filled, not appended to";
}

TEST_F(ParticleCollisionTest, WithoutCollisionOrWithTheListenerOffNothingIsHeard) {
  ps->collision = false;
  Drop(-3, 0);
  Frame();
  EXPECT_TRUE(ps->CollisionEvents().empty());
  ASSERT_EQ(ps->particles.size(), 1u);
  EXPECT_LT(ps->particles[0].position.y, 0.5f) << "it passes through";

  ps->collision = true;
  listener->SetEnabled(false);
  ps->particles.clear();
  Drop(3, 0);
  Frame();
  EXPECT_EQ(ps->CollisionEvents().size(), 1u) << "events are still kept";
  EXPECT_TRUE(listener->names.empty());
}

}  // namespace
