// Painters on the GL device: a particle painter's stream and a ray painter put their paint into a
// floor's paint texture, read back by picking (Mesa's software GL through SDL's offscreen driver).
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/runtime.h"
#include "engine/app/window.h"
#include "engine/log/log.h"
#include "engine/physics/physics.h"
#include "engine/render/device.h"
#include "engine/render/render_system.h"
#include "paint/PaintTarget.h"
#include "paint/Painters.h"
#include "support/gl_context.h"

using namespace engine;

namespace {

TEST(PaintersRender, ParticlesAndARayPaintTheFloorOnTheGpu) {
  SetLogEcho(false);
  auto gl = testsupport::OpenGl(160, 120);
  if (!gl.device) GTEST_SKIP() << gl.error;
  {
    Runtime rt;
    static_cast<RenderSystem*>(rt.AddSystem(std::make_unique<RenderSystem>(std::move(gl.device))))->SetDrawableSize(160, 120);
    Object* floor = CreateObject("Floor");  // the 10 x 10 plane, facing up at y = 0
    auto* r = floor->AddComponent<MeshRenderer>();
    r->mesh = "plane";
    auto m = std::make_shared<Material>();
    m->shader = "Paint/Splat";
    r->SetSharedMaterial(m);
    floor->AddComponent<MeshCollider>()->mesh = "plane";
    auto* target = floor->AddComponent<PaintTarget>();

    // A stream of particles straight down onto (2, 0, 0), painting channel 1.
    Object* emitter = CreateObject("Emitter");
    emitter->SetPosition({2, 2, 0});
    emitter->SetRotation(Euler(90, 0, 0));
    auto* ps = emitter->AddComponent<ParticleSystem>();
    ps->spread = 0;
    ps->speed = 6;
    ps->gravity = 0;
    ps->rate = 15;
    ps->lifetime = 3;
    ps->collision = true;
    auto* pp = emitter->AddComponent<ParticlePainter>();
    pp->brush->splatChannel = 1;
    // A ray painter held over (-2, 0, 0), painting channel 0.
    Object* pen = CreateObject("Pen");
    pen->SetPosition({-2, 0.5f, 0});
    pen->AddComponent<RayPainter>()->CollisionLayers = LayerMask{1u << 0};

    for (int f = 0; f < 45; ++f) rt.Frame(1.0f / 30);
    ASSERT_TRUE(target->setupComplete);
    auto down = [](float x, float z) { return PaintRayDesc{{x, 3, z}, {0, -1, 0}}; };
    EXPECT_EQ(PaintTarget::RayChannel(down(2, 0)), 1) << "where the particles landed";
    EXPECT_EQ(PaintTarget::RayChannel(down(-2, 0)), 0) << "under the ray painter";
    EXPECT_EQ(PaintTarget::RayChannel(down(0, 3)), -1) << "nothing elsewhere";
    EXPECT_EQ(PaintTarget::RayChannel(down(2, 2)), -1) << "a splat is the brush's size (1)";
  }
}

}  // namespace
