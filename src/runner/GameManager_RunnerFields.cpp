// The runner's settings, listed once by name for scene files, and its handlers by name.
#include "run/GameManager.h"

using namespace engine;

// Each string is the key a scene file uses for the member beside it. A member can be renamed
// freely, but changing its string loses the link to existing scene data.
void GameManager::RunnerFields(FieldVisitor& v) {
  // Intro
  v.Field("IntroDistance", IntroDistance);
  v.Field("intro_SideSize", intro_SideSize);
  // x is the steady run-in rate once moving; y scales the growing rate used before that.
  v.Field("IntroSpeed", IntroSpeed);
  v.Field("IntroSpeedB", IntroSpeedB);
  // Measured in LerpPos. The run-in phase ends past 0.75, so a threshold of 0.75 or more never
  // forces the start.
  v.Field("IntroThresh", IntroThresh);
  v.Field("IntroTutorial", IntroTutorial);
  v.Field("Stencil_BG", Stencil_BG);
  v.Field("f3", f3);
  // Steering
  v.Field("RestPos", RestPos);
  v.Field("OndulationSize", OndulationSize);
  v.Field("OndulationSpeed", OndulationSpeed);
  v.Field("MoveInSpeed", MoveInSpeed);
  v.Field("MoveOutSpeed", MoveOutSpeed);
  v.Field("LerpSpeed", LerpSpeed);
  v.Field("ColorChangeThresh", ColorChangeThresh);
  v.Field("FirstKnotTimeTap", FirstKnotTimeTap);
  v.Field("NoLoopThresh", NoLoopThresh);
  v.Field("CenterBackLoop", CenterBackLoop);
  v.Field("f_ThStart", f_ThStart);
  v.Field("TrailMove_Type", TrailMove_Type);
  v.Field("TwistRight", TwistRight);
  v.Field("tempCoef", tempCoef);
  v.Field("ForceMoveDebug", ForceMoveDebug);
  // Motion
  v.Field("MoveAmp", MoveAmp);
  v.Field("move_targetLerp", move_targetLerp);
  // Misses needed for one speed cut in MoveForward: at 3, every third miss lowers the target speed
  // by one step.
  v.Field("ar_MissSubtract", ar_MissSubtract);
  // Jumps
  v.Field("JumpHeight", JumpHeight);
  v.Field("FarJump_MoveBoost", FarJump_MoveBoost);
  v.Field("JumpSpin_Direction", JumpSpin_Direction);
  // The squash lasts 10 divided by this, in seconds.
  v.Field("SquishSpeed", SquishSpeed);
  v.Field("SquishScale1", SquishScale1);
  v.Field("aSquishCurve", aSquishCurve);
  v.Field("aTrailJump", aTrailJump);
  v.Field("pEndCam", pEndCam);
  v.Field("LastJumpHeight_Lerp", LastJumpHeight_Lerp);
  // Added on top of the clamped speed, so it may exceed the speed limits.
  v.Field("LastJump_Speed", LastJump_Speed);
  v.Field("endLand_Spacing", endLand_Spacing);
  v.Field("endLand_PosOffset", endLand_PosOffset);
  v.Field("LastBounce_Height", LastBounce_Height);
  // A share of MoveSpeed to take away, not a speed: 0.25 removes a quarter.
  v.Field("LastBounce_Speed", LastBounce_Speed);
  v.Field("LastBounce_Distance", LastBounce_Distance);
  // Passed as the splash fade time, where 0 means no fade.
  v.Field("Splashes_OffDelay", Splashes_OffDelay);
  v.Field("LastSplash_OffDelay", LastSplash_OffDelay);
  // Checks
  v.Field("Obst_Offset", Obst_Offset);
  v.Field("Obst_RayLenght", Obst_RayLenght);
  v.Field("LastJump_RayL", LastJump_RayL);
  v.Field("ob_BounceBack_Name", ob_BounceBack_Name);
  // Failure
  v.Field("AfterHitShiled_Time", AfterHitShiled_Time);
  v.Field("Gameover_BackOffset", Gameover_BackOffset);
  v.Field("KnivesExplode_Force", KnivesExplode_Force);
  v.Field("BrokenSphere2", BrokenSphere2);
  v.Field("BrokenSphere1", BrokenSphere1);
  v.Field("pSplashLand", pSplashLand);
  v.Field("gSplash_ScaleRandom", gSplash_ScaleRandom);
  // Scoring
  v.Field("coinA_Pick", coinA_Pick);
  v.Field("coin_AnimCrossFade", coin_AnimCrossFade);
  v.Field("coin_PickAdd", coin_PickAdd);
  v.Field("OneUp", OneUp);
  v.Field("SliceExplode_Force", SliceExplode_Force);
  v.Field("SliceExplode_Radius", SliceExplode_Radius);
  v.Field("SliceExplode_SidePush", SliceExplode_SidePush);
  v.Field("Splashes", Splashes);
  v.Field("Confetti_Delay", Confetti_Delay);
  v.Field("pConfettiCam", pConfettiCam);
  v.Field("UI_Cam", UI_Cam);
  // Camera
  v.Field("aCamCurve", aCamCurve);
  v.Field("CamLerpSpeed", CamLerpSpeed);
  v.Field("IntroCamLerp", IntroCamLerp);
  v.Field("camFollowGradeSpeed", camFollowGradeSpeed);
  v.Field("camFollowGrade", camFollowGrade);
  // Colours
  v.Field("cm_1", cm_1);
  // Paired with cm_1 by index, so a shorter list here makes ColorsNext skip the change for the
  // missing entries.
  v.Field("cm_2", cm_2);
  v.Field("cm_Rainbow", cm_Rainbow);
  // 1 blends neighbouring entries of cm_Rainbow; other values blend cm_1 with cm_2.
  v.Field("ColorType", ColorType);
}

// Makes handlers callable by name; "ConfettiSpawn" must match the text RewardLandWait passes to
// Invoke. The lambdas hold this, so the table must not be used after the GameManager is gone.
void GameManager::RunnerMethods(MethodTable& t) {
  t.Add("ConfettiSpawn", [this] { ConfettiSpawn(); });
  t.Add("Assign_brokenMats", [this] { Assign_brokenMats(); });
}
