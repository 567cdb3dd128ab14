// Level reset, continue, next level and making the characters whole again.
#include "run/GameManager.h"

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "screens/UI_Objs.h"
#include "services/AdsDisplay.h"
#include "services/AnalyticsTracker.h"

#include <climits>

using namespace engine;

// Brings the run back to a playable state, from the start line with LvlReset or from the last safe
// position with LvlContinue. Both remove the old course, build a new one and restore the
// characters' bodies, trails and materials through the same helpers. LvlReset also stops leftover
// routines and clears the score, while LvlContinue keeps the score. NextLevel raises Level and
// reloads the scene.
void GameManager::TrailsClear() {
  if (PaintP1)
    if (auto* t = PaintP1->GetComponent<TrailRenderer>()) t->Clear();
  if (paintP2)
    if (auto* t = paintP2->GetComponent<TrailRenderer>()) t->Clear();
}

// Turns both animator objects back to the rotations Awake recorded, hides their air trails, and
// empties the paint trails before switching their objects on again.
void GameManager::CharactersReset() {
  const std::pair<Animator*, Quat> anims[] = {{char1Anim.Get(), char1AnimRot}, {char2Anim.Get(), char2AnimRot}};
  for (const auto& [anim, rot] : anims) {
    if (!anim) continue;
    Object* o = anim->GetObject();
    o->SetLocalRotation(rot);
    if (Object* air = o->FindChild("air_Trail")) air->SetActive(false);
  }
  TrailsClear();
  if (PaintP1) PaintP1->SetActive(true);
  if (paintP2) paintP2->SetActive(true);
}

// Copies colours into the characters' materials: Char1Mat and Char2Mat follow startMat_Trail, the
// two b materials follow startMat. Without the source material the colours stay as they are, but
// the glossiness is still zeroed.
void GameManager::LooksReset() {
  for (const MaterialRef& m : {Char1Mat, Char2Mat})
    if (m && startMat_Trail) m->SetMainColor(startMat_Trail->MainColor());
  for (const MaterialRef& m : {Char1bMat, Char2bMat})
    if (m && startMat) m->SetMainColor(startMat->MainColor());
  for (const MaterialRef& m : {Char1Mat, Char2Mat, Char1bMat, Char2bMat})
    if (m) m->SetFloat("_Glossiness", 0);
  for (const MaterialRef& m : {Char1bMat, Char2bMat})
    if (m && startMat) m->SetColor("_EmissionColor", startMat->GetColor("_EmissionColor"));
  for (const MaterialRef& m : {Char1Mat, Char2Mat})
    if (m && startMat_Trail) m->SetColor("_EmissionColor", startMat_Trail->GetColor("_EmissionColor"));
}

void GameManager::RemoveCourse() {
  if (GetObject()->ChildCount() > 0 || BG_Parent) {
    if (Object* root = BG_Parent.Get()) {
      root->SetActive(false);  // gone from view and physics now; freed at the end of the frame
      Destroy(root);
    }
    // Road and scenery lists must be emptied together with the root. If envPanels stayed full,
    // EnvPanelsUpdate would take the old chain for a complete one and spawn no panels for the new
    // course.
    BG_Parent = nullptr;
    roadPanels.clear();
    envPanels.clear();
  }
}

void GameManager::ProgressMarkerUpdate() {
  Object* const point = progress_point.Get();
  Object* const pivot = PlayerPivot.Get();
  if (!point || !pivot) return;
  // Share of the way to the finish, held within 0..1: z 50 with finDist 200 gives 0.25, a quarter
  // of the way from progressRange.x to progressRange.y.
  float t = Clamp01(pivot->Position().z / finDist);
  Vec3 p = point->LocalPosition();
  point->SetLocalPosition({Lerp(progressRange.x, progressRange.y, t), p.y, p.z});
}

// Turns, blends, the end move, the landing watch and a pending completion all belong to the run
// that started them; left running they would act on the new one.
void GameManager::StopRunnerWork() {
  for (RoutineHandle* h : {&camRoutine, &colorsRoutine, &endCamRoutine, &rewardRoutine}) {
    StopRoutine(*h);
    *h = {};
  }
  // These two calls are pending by name and have no handle, so they are cancelled separately from
  // the routines.
  CancelInvoke("LevelCompleteSet");
  CancelInvoke("ConfettiSpawn");
}

// Old work is stopped before any state changes, and the counters are reset before BuildLevel,
// which reads some of them, such as envTemplateId. The progress marker is placed after the build.
void GameManager::LvlReset() {
  StopRunnerWork();
  speedBonus = 0;
  missCount = 0;
  timerCount = 0;
  if (jumpBody) {
    auto* body = jumpBody->GetComponent<Rigidbody>();
    if (!body) body = jumpBody->AddComponent<Rigidbody>();
    body->isKinematic = true;
  }
  GameOver = 0;
  finDist = -1;
  finRoadDist = -1;
  IntroAnim = -1;
  Moving = -1;
  continueHold = false;
  Jump = 0;
  runTime = 0;
  Score_S = 0;
  Distance_S = 0;
  if (ScoreT) ScoreT->text = std::to_string(Score_S);

  btnPress = 0;
  sineAdd = 0;
  LerpPos = 0;
  noHit_Force = false;
  dir = false;
  OndulateStep = 0;
  panelsSpawned = -3;
  pieceIndex = 0;
  envTemplateId = 0;
  envSpawned = 0;
  cId = 0;
  LastJump = false;
  camFollowT = 0;

  if (fJump_PowBar) fJump_PowBar->alpha = 0;
  if (fJump_Fill) {
    fJump_Fill->SetFillAmount(0);
    fJump_Fill->color = fJump_PowColors.Evaluate(0);
  }

  // The level's continue is available again.
  if (auto* ads = Ads::AdsDisplay::instance.Get()) {
    ads->rewardCount = 0;
    ads->rewardCall = 0;
  }

  MoveSpeed = baseMoveSpeed;
  // Level 1 runs at the base speed and each further level adds one step: base 10, step 0.5 and
  // Level 5 give 10 + 2.5 - 0.5 = 12, then the limits apply. Starting from baseMoveSpeed keeps
  // repeated resets from adding up.
  float v = Clamp(baseMoveSpeed + MoveSpeed_LevelAdd * static_cast<float>(Level) - MoveSpeed_LevelAdd,
                  moveAdd_Limits.x, moveAdd_Limits.y);
  MoveSpeed = v;
  if (!demoBuild) move_Limits.x = v;
  move_targetSpeed = v;
  CanControl = false;

  if (pivotAnim) {
    pivotAnim->SetBool("moveOn", false);
    pivotAnim->SetFloat("Blend", 0);
    pivotAnim->SetFloat("Offset", 0);
    pivotAnim->SetFloat("IntroPass", 0);
    pivotAnim->Play("Start");
  }

  CharactersReset();

  if (PlayerPivot) {
    PlayerPivot->SetPosition({PlayerPivot->Position().x, 0.25f, StartPos});
    PlayerPivot->SetLocalRotation(Quat(1, 0, 0, 0));
  }
  if (jumpBody) {
    jumpBody->SetLocalPosition({0, 0, 0});
    jumpBody->SetLocalRotation(Quat(1, 0, 0, 0));
  }
  for (const Ref<Object>& o : {Char1, Char2, Char1M, Char2M, char1Body, char2Body, paintP2, PaintP1})
    if (o) o->SetLocalPosition({0, 0, 0});
  for (const Ref<Object>& o : {char1Body, char2Body})
    if (o) o->SetLocalRotation(Quat(1, 0, 0, 0));
  // A run that failed mid-squash would otherwise start the next one squashed.
  for (const Ref<Object>& o : {char1Mesh, char2Mesh})
    if (o) o->SetLocalScale({1, 1, 1});
  // CharactersReset cleared the trails before the characters were moved. Clearing them again drops
  // any streak drawn by the move back to the start.
  TrailsClear();

  if (trailMask1) trailMask1->SetActive(true);
  if (trailMask2) trailMask2->SetActive(true);
  if (IntroTrail_L) IntroTrail_L->SetFillAmount(0);
  if (IntroTrail_R) IntroTrail_R->SetFillAmount(0);

  LooksReset();

  if (mCam) {
    mCam->SetRotation(camRotations.empty() ? Quat(1, 0, 0, 0) : Euler(camRotations[0]));
    Vec3 p = mCam->Position();
    mCam->SetPosition({p.x, p.y, 0});
    // The end move changes the camera's local pose, so the holder's child gets back the pose that
    // Awake recorded.
    if (Object* child = mCam->Child(0)) {
      child->SetLocalPosition(camChildPos);
      child->SetLocalEulerAngles(camChildEuler);
    }
  }
  // CamNextRotation steps before it reads, so -1 makes its first turn go to preset 0.
  camRotationId = -1;

  // Must come before BuildLevel, which overwrites BG_Parent; the old root would otherwise stay in
  // the scene with nothing pointing to it.
  RemoveCourse();
  BuildLevel();
  CharsRestore();
  ProgressMarkerUpdate();

  if (k_CurrentLvl_Text) k_CurrentLvl_Text->text = "Level " + std::to_string(Level);
  if (progress_LvlC) progress_LvlC->text = std::to_string(Level);
  // Widened before adding, because Level can be INT_MAX and the sum would overflow an int.
  if (progress_LvlN) progress_LvlN->text = std::to_string(static_cast<long long>(Level) + 1);
  LogInfo("LvlRes");
  AnalyticsTracker::TrackLevelStart(Level);
}

void GameManager::CharsRestore() {
  for (const MaterialRef& m : {Char1bMat, Char2bMat})
    if (m) m->SetTexture("_MainTex", nullptr);
  for (const Ref<Object>& body : {char1Body, char2Body}) {
    if (!body) continue;
    if (Object* broken = body->FindChild("broken")) {
      // Destroy frees the object only at the end of the frame. The new name keeps a search for
      // "broken" in the meantime from finding the piece that is about to go.
      broken->SetName(broken->Name() + "1");
      if (Object* b1 = body->FindChild("broken1")) Destroy(b1);
    }
    if (Object* mesh = body->Child(0)) mesh->SetActive(true);
  }
}

// Resumes the same level after a failure. Score, distance and move speed are left alone, but the
// course is built again in full, so anything used up on it is back.
void GameManager::LvlContinue() {
  speedBonus = 0;
  if (jumpBody)
    if (auto* body = jumpBody->GetComponent<Rigidbody>()) body->isKinematic = true;
  LogInfo("LvlContinue");
  // Marks the level's continue as used; LvlReset sets the count back to 0.
  if (auto* ads = Ads::AdsDisplay::instance.Get()) ads->rewardCount = 1;
  LvlRes = false;
  GameOver = 0;
  CharsRestore();
  btnPress = 0;
  moveOn = false;
  noHit_Force = false;
  Moving = -1;
  // ObstacleCheck returns early while this is above zero and takes DeltaTime off per call, so for
  // about two seconds neither an obstacle nor missing ground can fail the resumed run.
  hitCooldown = 2;
  continueHold = true;
  if (PlayerPivot) {
    // Takes x and z from the safe position, while the height is the same fixed 0.25 that LvlReset
    // uses.
    PlayerPivot->SetPosition({lastSafePos.x, 0.25f, lastSafePos.z});
    PlayerPivot->SetLocalRotation(Quat(1, 0, 0, 0));
  }
  if (jumpBody) {
    jumpBody->SetLocalPosition({0, 0, 0});
    jumpBody->SetLocalRotation(Quat(1, 0, 0, 0));
  }
  RemoveCourse();
  BuildLevel();
  CharactersReset();
  TrailsClear();
  LooksReset();
  // The screen that asked for the continue closes itself.
  if (UI_gOver && Canvas) {
    UI_canvas = Instantiate(UI_gOver.Get(), Canvas.Get());
    if (auto* screen = UI_canvas->GetComponent<UI_Objs>()) screen->Intro_UI();
  }
  if (mCam && PlayerPivot) mCam->SetPosition(PlayerPivot->Position());
  ProgressMarkerUpdate();
  CanControl = true;
  // The pivot already stands at the safe position here, so the reported fraction is measured from
  // there and not from the place of the failure. Without a pivot it is 0.
  AnalyticsTracker::TrackLevelContinue(PlayerPivot ? PlayerPivot->Position().z / finDist : 0.0f, Distance_S,
                                       rayHit.Name());
}

void GameManager::NextLevel() {
  if (Level < INT_MAX) Level += 1;  // the last level repeats rather than wrapping to negative ones
  if (auto* ads = Ads::AdsDisplay::instance.Get(); ads && ads->Enabled()) ads->Start();
  LoadScene(ActiveSceneName());
}
