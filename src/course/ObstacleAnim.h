// ObstacleAnim: an obstacle that waits flattened where the builder placed it and, once the runners
// come within its activation distance, slides to its mark (child "Pos") while its body (the first
// child) grows to its final scale. Both rates follow the run's forward speed.
#pragma once

#include "engine/math/math.h"
#include "engine/scene/scene.h"

class ObstacleAnim final : public engine::ComponentOf<ObstacleAnim> {
 public:
  static constexpr const char* kTypeName = "ObstacleAnim";
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;             // remembers the poses, flattens the body
  void Update() override;            // activation test, then the slide and the scale-in

  float DistMoveThrsh = 30;          // activation distance, world units (plus the run's add-on)
  bool ForwardDistanceCheck = false; // by z difference to the pivot instead of 3-D distance
  engine::Curve aMoveIntro;          // slide easing over move progress 0..1
  float moveSpeed = 2;               // slide rate; also a factor of the scale rate
  engine::Curve aScaleIntro;         // scale-in easing over scale progress 0..1
  float scaleSpeed = 2;              // scale-in rate
  engine::Vec3 EndScale{0, 0, 0};    // final local scale of the body

  float MoveProgress() const { return moveProgress; }
  float ScaleProgress() const { return scaleProgress; }
  bool Scaling() const { return scaling; }

 private:
  void MoveStep();
  void ScaleStep();

  float scaleStartAt = 0.1f;         // move progress beyond which the scale-in starts
  engine::Vec3 startPos{0, 0, 0};
  engine::Vec3 targetPos{0, 0, 0};
  engine::Vec3 startScale{0, 0, 0};
  float moveProgress = 0;
  float scaleProgress = 0;
  bool hasTargetPos = false;
  bool scaling = false;
};
