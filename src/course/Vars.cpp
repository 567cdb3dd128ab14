#include "course/Vars.h"

void Vars::Fields(engine::FieldVisitor& v) {
  // A particle colour is listed by its parts; "mode" is 0 colour, 1 two colours, 2 gradient,
  // 3 two gradients.
  int mode = static_cast<int>(SplashGradient.mode);
  v.Field("SplashGradient.mode", mode);
  SplashGradient.mode = static_cast<engine::ParticleColor::Mode>(engine::Clamp(mode, 0, 3));
  v.Field("SplashGradient.colorMin", SplashGradient.colorMin);
  v.Field("SplashGradient.colorMax", SplashGradient.colorMax);
  v.Field("SplashGradient.gradientMin", SplashGradient.gradientMin);
  v.Field("SplashGradient.gradientMax", SplashGradient.gradientMax);
  v.Field("SlicedCount", SlicedCount);
  v.Field("Different_Color", Different_Color);
}
