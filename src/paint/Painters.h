// Painters: components that put paint on paint targets by themselves.
//
//   RayPainter        each frame, a short ray from its object; a hit on a PaintTarget paints one
//                     splat there, turned 45 degrees about the vertical.
//   CollisionPainter  at every contact point of its object's collisions, on the enter step and
//                     every step while they last, one splat on the body touched.
//   ParticlePainter   where the particles of its object's particle system hit a PaintTarget,
//                     one splat per particle collision event.
// Each owns a Brush (a template copy gets its own) and paints through PaintTarget::PaintObject,
// which skips objects that are not valid targets. With RandomChannel the brush's channel is drawn
// anew before painting. The brush's atlas is the PNG named by the `splatTexture` setting, if any.
// Main thread only.
#pragma once

#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "paint/Brush.h"

#include <string>
#include <vector>

// A splat atlas PNG under assets/ (cached), or null when it cannot be read. Sampled without
// mipmaps: the paint pass reads the atlas only inside each splat's box, where a mipmap level
// chosen from screen derivatives would bleed the neighbouring cells in at the box's edges.
engine::TextureRef LoadSplatAtlas(const std::string& path);

class RayPainter final : public engine::ComponentOf<RayPainter> {
 public:
  static constexpr const char* kTypeName = "RayPainter";
  std::unique_ptr<engine::Component> Clone() const override;  // with a brush of its own
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;                          // loads the brush's atlas
  void Update() override { CastPaintRay(); }

  BrushRef brush = std::make_shared<Brush>();
  std::string splatTexture;                       // atlas PNG under assets/; empty: none
  bool RandomChannel = false;                     // channel drawn from [0, 4) before each paint
  engine::Vec3 OffsetStart{0, 0, 0};              // ray origin offset, world axes
  engine::Vec3 RayDirection{0, -1, 0};            // world axes, handed to the ray cast as it is
  float RayLenght = 1;
  engine::LayerMask CollisionLayers{0};           // no layers: the ray hits nothing

  void CastPaintRay();                            // one ray; PaintHit on a hit
  void PaintHit(const engine::RaycastHit& hit);
};

class CollisionPainter final : public engine::ComponentOf<CollisionPainter> {
 public:
  static constexpr const char* kTypeName = "CollisionPainter";
  std::unique_ptr<engine::Component> Clone() const override;
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;
  void OnCollisionEnter(const engine::Collision& c) override { PaintCollision(c); }
  void OnCollisionStay(const engine::Collision& c) override { PaintCollision(c); }

  BrushRef brush = std::make_shared<Brush>();
  std::string splatTexture;
  bool RandomChannel = false;                     // channel drawn from [0, 4) for each contact

  void PaintCollision(const engine::Collision& collision);  // a splat at each contact, in order
};

class ParticlePainter final : public engine::ComponentOf<ParticlePainter> {
 public:
  static constexpr const char* kTypeName = "ParticlePainter";
  std::unique_ptr<engine::Component> Clone() const override;
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;                          // takes its object's particle system
  void OnParticleCollision(engine::Object* other) override;

  BrushRef brush = std::make_shared<Brush>();
  std::string splatTexture;
  bool RandomChannel = false;                     // channel drawn from [0, 2) once per collision call

  engine::Ref<engine::ParticleSystem> partSystem;
  std::vector<engine::ParticleSystem::CollisionEvent> collisionEvents;  // reused for every call
};
