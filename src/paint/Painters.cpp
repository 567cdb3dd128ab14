/*
 * Three painters turn physics results into splats: a ray cast on request, the contacts of a
 * collision, and particle hits. Each one finds the PaintTarget on the object that was hit, may
 * draw a random channel for its brush, and hands point and brush to PaintTarget::PaintObject,
 * which only queues the splat. Start gives the brush its atlas and should run before the first
 * hit, because the batch code groups splats by that texture.
 */
#include "paint/Painters.h"

#include "engine/random/random.h"
#include "engine/scene/fields.h"
#include "paint/PaintTarget.h"

using namespace engine;

namespace {
// A copy of a painter paints with its own brush, as a template's copies should.
template <class T>
std::unique_ptr<Component> CopyWithOwnBrush(const T& original) {
  // Copying the component alone would leave both pointing at one brush, so a random channel drawn
  // by one would change the other.
  auto c = std::make_unique<T>(original);
  c->brush = std::make_shared<Brush>(*original.brush);
  return c;
}

void BrushFields(FieldVisitor& v, Brush& brush, std::string& splatTexture) {
  v.Field("splatTexture", splatTexture);
  brush.Fields(v);
}

void LoadAtlas(Brush& brush, const std::string& path) {
  // An atlas already in the brush wins over the path.
  if (!path.empty() && !brush.splatTexture) brush.splatTexture = LoadSplatAtlas(path);
}

PaintTarget* TargetOn(const Object* o) { return o ? o->GetComponent<PaintTarget>() : nullptr; }
}  // namespace

TextureRef LoadSplatAtlas(const std::string& path) {
  TextureRef t = LoadTexture(path);
  // Smaller mip levels would blend neighbouring cells of the atlas, and wrapping would bring in
  // the opposite edge. Apply runs only when a setting changes; a failed load returns null.
  if (t && (t->mipmaps || !t->clamp)) {
    t->mipmaps = false;
    t->clamp = true;
    t->Apply();
  }
  return t;
}

// ---- RayPainter ------------------------------------------------------------------------------
std::unique_ptr<Component> RayPainter::Clone() const { return CopyWithOwnBrush(*this); }

void RayPainter::Fields(FieldVisitor& v) {
  BrushFields(v, *brush, splatTexture);
  v.Field("RandomChannel", RandomChannel);
  v.Field("OffsetStart", OffsetStart);
  v.Field("RayDirection", RayDirection);
  v.Field("RayLenght", RayLenght);
  v.Field("CollisionLayers", CollisionLayers);
}

void RayPainter::Start() { LoadAtlas(*brush, splatTexture); }

void RayPainter::CastPaintRay() {
  RaycastHit hit;
  // Only objects on CollisionLayers within RayLenght are considered; a miss paints nothing.
  if (Raycast(GetObject()->Position() + OffsetStart, RayDirection, RayLenght, hit, CollisionLayers)) PaintHit(hit);
}

void RayPainter::PaintHit(const RaycastHit& hit) {
  // The collider's own object: a target on a parent does not count.
  PaintTarget* target = TargetOn(hit.object.Get());
  if (!target) return;
  // Drawn from [0, 4), so 0 to 3 and never the erase channel 4. The draw stays in the brush after
  // the hit.
  if (RandomChannel) brush->splatChannel = RandomRange(0, 4);
  PaintTarget::PaintObject(target, hit.point, hit.normal, brush, Euler(0, 45, 0));
}

// ---- CollisionPainter ------------------------------------------------------------------------
std::unique_ptr<Component> CollisionPainter::Clone() const { return CopyWithOwnBrush(*this); }

void CollisionPainter::Fields(FieldVisitor& v) {
  BrushFields(v, *brush, splatTexture);
  v.Field("RandomChannel", RandomChannel);
}

void CollisionPainter::Start() { LoadAtlas(*brush, splatTexture); }

void CollisionPainter::PaintCollision(const Collision& collision) {
  for (const Collision::Contact& contact : collision.contacts) {
    PaintTarget* target = TargetOn(collision.other ? collision.other->GetObject() : nullptr);
    if (!target) continue;
    // Drawn again for each contact, so one collision with three contacts can leave three different
    // channels.
    if (RandomChannel) brush->splatChannel = RandomRange(0, 4);
    PaintTarget::PaintObject(target, contact.point, contact.normal, brush);
  }
}

// ---- ParticlePainter -------------------------------------------------------------------------
std::unique_ptr<Component> ParticlePainter::Clone() const { return CopyWithOwnBrush(*this); }

void ParticlePainter::Fields(FieldVisitor& v) {
  BrushFields(v, *brush, splatTexture);
  v.Field("RandomChannel", RandomChannel);
}

void ParticlePainter::Start() {
  LoadAtlas(*brush, splatTexture);
  partSystem = GetObject()->GetComponent<ParticleSystem>();
  collisionEvents.clear();
}

void ParticlePainter::OnParticleCollision(Object* other) {
  PaintTarget* target = TargetOn(other);
  if (!target) return;
  // Drawn once per callback, so all hits of this call share a channel, and from [0, 2) only.
  if (RandomChannel) brush->splatChannel = RandomRange(0, 2);
  ParticleSystem* ps = partSystem.Get();
  // collisionEvents is reused between calls, so the returned count and not the vector's size
  // limits the loop. Without a particle system the count is 0.
  int n = ps ? ps->GetCollisionEvents(other, collisionEvents) : 0;
  for (int i = 0; i < n; ++i)
    PaintTarget::PaintObject(target, collisionEvents[static_cast<size_t>(i)].intersection,
                             collisionEvents[static_cast<size_t>(i)].normal, brush);
}
