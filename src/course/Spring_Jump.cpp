#include "course/Spring_Jump.h"

void Spring_Jump::Fields(engine::FieldVisitor& v) {
  v.Field("DistThresh", DistThresh);
  v.Field("LineChk", LineChk);
  v.Field("InfusedJumpSpeed", InfusedJumpSpeed);
  v.Field("InfusedJumpPower", InfusedJumpPower);
  v.Field("MultiArches", MultiArches);
  v.Field("LastJump", LastJump);
  v.Field("breaks", breaks);
  v.Field("ArchPoint", ArchPoint);
  v.Field("a_Color", a_Color);
  v.Field("a_Emiss", a_Emiss);
  v.Field("OffestW", OffestW);
  v.Field("ArchFx", ArchFx);
  v.Field("Jump_Pos", Jump_Pos);
}
