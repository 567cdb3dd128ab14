// Creation and start of the run controller, its settings, and the stored progress.
#include "run/GameManager.h"

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/slicing/slicing.h"
#include "engine/storage/storage.h"
#include "services/AdsDisplay.h"
#include "screens/UI_Objs.h"

using namespace engine;

// Prepares the run controller and starts its first level. Fields and Methods expose settings and
// actions by name. Awake then finds the character parts, records the poses and speeds that later
// resets return to, and loads the stored progress. Start parses the camera presets, opens the
// screen and calls LvlReset, so it relies on what Awake has recorded. The static instance points
// to the current controller until OnDestroy clears it.
GameManager* GameManager::instance = nullptr;
int GameManager::Score_S = 0;
int GameManager::Distance_S = 0;
int GameManager::Sliced_Current = 0;
int GameManager::Sliced_Total = 0;
std::string GameManager::Reward_Multiplier;


GameManager::GameManager() = default;

// Hands the settings to the visitor, each under its own name; CourseFields and RunnerFields add
// theirs to the same visitor. Values have to be in place before Awake, which copies some of them
// as defaults.
void GameManager::Fields(FieldVisitor& v) {
  // Run flags and counters
  v.Field("CanControl", CanControl);
  v.Field("LerpEase", LerpEase);
  // Awake overwrites this with LerpEase, so a value set here does not last.
  v.Field("easeDefault", easeDefault);
  v.Field("StartPos", StartPos);
  v.Field("sineAdd", sineAdd);
  // Speed
  v.Field("MoveSpeed", MoveSpeed);
  v.Field("move_Limits", move_Limits);
  v.Field("move_SpeedSub", move_SpeedSub);
  // Level, course and progress
  v.Field("Level", Level);
  v.Field("SaveLoad", SaveLoad);
  v.Field("PanelSpacing", PanelSpacing);
  v.Field("PanelOffset", PanelOffset);
  v.Field("pBG_Pannels", pBG_Pannels);
  v.Field("MatColors", MatColors);
  v.Field("MaxDist", MaxDist);
  v.Field("EnvSpacing", EnvSpacing);
  v.Field("LastJumpHeight", LastJumpHeight);
  v.Field("pFinish", pFinish);
  v.Field("Interior_Mat", Interior_Mat);
  v.Field("HappyEnd_Delay", HappyEnd_Delay);
  // Characters
  v.Field("PlayerPivot", PlayerPivot);
  v.Field("Char1", Char1);
  v.Field("Char2", Char2);
  v.Field("Char1M", Char1M);
  v.Field("Char2M", Char2M);
  // Looks
  v.Field("Char1Mat", Char1Mat);
  v.Field("Char2Mat", Char2Mat);
  v.Field("Char1bMat", Char1bMat);
  v.Field("Char2bMat", Char2bMat);
  v.Field("ColorLerpSpeed", ColorLerpSpeed);
  v.Field("bg_Colors", bg_Colors);
  // Camera
  v.Field("mCam", mCam);
  // Start replaces this with the main camera's field of view; the set value counts only when there
  // is no main camera.
  v.Field("camFov", camFov);
  // Screen
  v.Field("Canvas", Canvas);
  v.Field("UI_gOver", UI_gOver);
  v.Field("coins_Text", coins_Text);
  v.Field("progress_point", progress_point);
  // Local x of the progress marker at the start (x) and at the finish (y).
  v.Field("progressRange", progressRange);
  v.Field("IntroTrail_L", IntroTrail_L);
  v.Field("IntroTrail_R", IntroTrail_R);
  v.Field("fJump_PowBar", fJump_PowBar);
  v.Field("fJump_Fill", fJump_Fill);
  v.Field("fJump_PowColors", fJump_PowColors);
  v.Field("ObstLayers", ObstLayers);
  // Start-up
  v.Field("DeleteSave", DeleteSave);
  // A negative value leaves the level alone; 0 and above replaces the stored one at each Awake.
  v.Field("ForceLevel", ForceLevel);
  v.Field("CameraRotations", CameraRotations);
  // Level text
  v.Field("SpawnTxt", SpawnTxt);
  // FormationSpawn turns to this list once 2 * Level - 1 reaches the last piece of the level text:
  // with 21 pieces that is from Level 11 on, as 21 >= 20.
  v.Field("AfterSequenceTxt", AfterSequenceTxt);
  // Level construction
  v.Field("pEnvir_Pannels", pEnvir_Pannels);
  // Length at which the scenery chain stops growing and starts reusing its front panel.
  v.Field("EnvPanelCount", EnvPanelCount);
  v.Field("Env_Offset", Env_Offset);
  v.Field("Env_OffsetStart", Env_OffsetStart);
  v.Field("EnvirMat", EnvirMat);
  v.Field("EnvirMat_rew", EnvirMat_rew);
  v.Field("envir_Colors", envir_Colors);
  CourseFields(v);
  // Springs, trampolines and arches
  v.Field("tr_JumpSpeed", tr_JumpSpeed);
  v.Field("tr_JumpHeight", tr_JumpHeight);
  v.Field("slp_JumpSpeed", slp_JumpSpeed);
  v.Field("slp_JumpHeight", slp_JumpHeight);
  v.Field("Trampolines_JumpHeight", Trampolines_JumpHeight);
  v.Field("TrampolinesSpacing", TrampolinesSpacing);
  v.Field("TrampsExplode_Force", TrampsExplode_Force);
  v.Field("move_SpeedAdd", move_SpeedAdd);
  v.Field("Arch_Def", Arch_Def);
  v.Field("Arch_Pass", Arch_Pass);
  // Obstacles and coin groups
  v.Field("obst_ActivationObstaclesAdd", obst_ActivationObstaclesAdd);
  v.Field("obst_MoveSpeedAdd", obst_MoveSpeedAdd);
  v.Field("obst_ScaleSpeedAdd", obst_ScaleSpeedAdd);
  v.Field("coin_PickUp_Range", coin_PickUp_Range);
  v.Field("coolT_AllCoins", coolT_AllCoins);
  v.Field("Cool_Pref", Cool_Pref);
  // Knife contact slicing
  v.Field("OneUp_2", OneUp_2);
  v.Field("Offset1", Offset1);
  // Reset
  v.Field("MoveSpeed_LevelAdd", MoveSpeed_LevelAdd);
  // Bounds for the speed LvlReset works out from the level, applied after the level's steps are
  // added.
  v.Field("moveAdd_Limits", moveAdd_Limits);
  v.Field("demoBuild", demoBuild);
  v.Field("startMat", startMat);
  v.Field("startMat_Trail", startMat_Trail);
  v.Field("k_CurrentLvl_Text", k_CurrentLvl_Text);
  v.Field("progress_LvlC", progress_LvlC);
  v.Field("progress_LvlN", progress_LvlN);
  v.Field("ScoreT", ScoreT);
  // Dispatch
  v.Field("TimerType", TimerType);
  v.Field("TimerT", TimerT);
  v.Field("LvlRes", LvlRes);
  v.Field("CamColor_On", CamColor_On);
  // Screens
  v.Field("FailedEnd_Duration", FailedEnd_Duration);
  RunnerFields(v);
}

// Makes the actions callable by name. StopRunnerWork cancels "LevelCompleteSet" by that same
// string, so a rename has to be made in both places. The entries capture this and must not be
// called after the controller is gone.
void GameManager::Methods(MethodTable& t) {
  t.Add("LvlReset", [this] { LvlReset(); });
  t.Add("LvlContinue", [this] { LvlContinue(); });
  t.Add("NextLevel", [this] { NextLevel(); });
  t.Add("LevelCompleteSet", [this] { LevelCompleteSet(); });
  t.Add("FormationSpawn", [this] { FormationSpawn(); });
  RunnerMethods(t);
}

// Both keys start with the product name, so changing that name leaves earlier progress unread
// under the old keys.
std::string GameManager::CoinsKey() const { return Application().productName + "_Coins"; }
std::string GameManager::LevelKey() const { return Application().productName + "_Level"; }

// Looks the parts up from the outside in: mesh first, then body, trail and animator below it. A
// missing part leaves its reference null, and the code that uses it tests for that.
void GameManager::Awake() {
  instance = this;
  char1Mesh = Char1M ? Char1M->FindChild("Mesh") : nullptr;
  char2Mesh = Char2M ? Char2M->FindChild("Mesh") : nullptr;
  char1Body = char1Mesh ? char1Mesh->Child(0) : nullptr;
  char2Body = char2Mesh ? char2Mesh->Child(0) : nullptr;
  if (char1Mesh)
    if (auto* t = char1Mesh->GetComponentInChildren<TrailRenderer>()) PaintP1 = t->GetObject();
  if (char2Mesh)
    if (auto* t = char2Mesh->GetComponentInChildren<TrailRenderer>()) paintP2 = t->GetObject();
  if (char1Mesh) char1Anim = char1Mesh->GetComponentInChildren<Animator>();
  if (char2Mesh) char2Anim = char2Mesh->GetComponentInChildren<Animator>();
  if (char1Anim) char1AnimRot = char1Anim->GetObject()->LocalRotation();
  if (char2Anim) char2AnimRot = char2Anim->GetObject()->LocalRotation();
  jumpBody = PlayerPivot ? PlayerPivot->Child(0) : nullptr;
  move_targetSpeed = MoveSpeed;
  // Keeps the configured speed, since LvlReset overwrites MoveSpeed with the level's own value and
  // needs the original for the next reset.
  baseMoveSpeed = MoveSpeed;
  pivotAnim = jumpBody ? jumpBody->GetComponent<Animator>() : nullptr;
  SetTargetFrameRate(30);
  trailMask1 = Char1M ? Char1M->FindChild("Stencil_TrailMask") : nullptr;
  trailMask2 = Char2M ? Char2M->FindChild("Stencil_TrailMask") : nullptr;
  easeDefault = LerpEase;
  if (pivotAnim) pivotAnim->SetEnabled(false);
  for (auto& m : Interior_Mat)
    if (m) m->renderQueue = 3000;

  CoinsTotal = 0;
  if (SaveLoad) {
    if (PrefsHasKey(CoinsKey())) CoinsTotal = PrefsGetInt(CoinsKey());
    // Without a stored key, Level keeps its configured value.
    if (PrefsHasKey(LevelKey())) Level = PrefsGetInt(LevelKey());
  }
  if (coins_Text) coins_Text->text = std::to_string(CoinsTotal);
  if (mCam && mCam->ChildCount() > 0) {
    camChildPos = mCam->Child(0)->LocalPosition();
    camChildEuler = mCam->Child(0)->LocalEulerAngles();
  }
  if (DeleteSave) {
    // Deletes the stored level once: the flag set below outlives this controller, so an Awake
    // after a scene reload skips the deletion. It runs after loading, so Level 1 replaces the
    // value just read. Coins are not touched.
    if (Ads::AdsDisplay::DeleteSave <= 0 && PrefsHasKey(LevelKey())) {
      PrefsDeleteKey(LevelKey());
      Level = 1;
    }
    Ads::AdsDisplay::DeleteSave = 1;
  }
  // Comes last so that it wins over both the stored level and the deletion above.
  if (ForceLevel >= 0) Level = ForceLevel;
  // The course's sliceables report their cuts to this controller.
  Sliceable::SetCutHook(&GameManager::SliceHook);
}

// Reads presets split by ';', each with up to three numbers split by ','. "10,20,0;30" gives
// (10,20,0) and (30,0,0). The result has at least one entry: empty text yields a single (0,0,0),
// and so does the empty piece after a closing ';'.
std::vector<Vec3> GameManager::ParseCameraRotations(const std::string& text) {
  std::vector<Vec3> out;
  size_t start = 0;
  while (true) {
    size_t semi = text.find(';', start);
    std::string entry = text.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
    Vec3 preset{0, 0, 0};
    size_t p = 0;
    for (int part = 0; part < 3; ++part) {
      size_t comma = entry.find(',', p);
      std::string s = entry.substr(p, comma == std::string::npos ? std::string::npos : comma - p);
      // A part that is no number leaves its 0, so the other angles keep their places.
      if (auto f = ParseFloat(s)) preset[part] = *f;
      if (comma == std::string::npos) break;
      p = comma + 1;
    }
    out.push_back(preset);
    // Tested after the push, so the last entry, which has no ';' behind it, is kept.
    if (semi == std::string::npos) break;
    start = semi + 1;
  }
  return out;
}

// The presets and the field of view are read before LvlReset, which turns the camera holder to the
// first preset.
void GameManager::Start() {
  instance = this;
  camRotations = ParseCameraRotations(CameraRotations);
  if (UI_gOver && Canvas) {
    UI_canvas = Instantiate(UI_gOver.Get(), Canvas.Get());
    if (auto* screen = UI_canvas->GetComponent<UI_Objs>()) screen->Intro_UI();
  }
  if (Camera* cam = Camera::Main()) camFov = cam->fieldOfView;
  LvlReset();
}

void GameManager::OnDestroy() {
  // On a scene reload a newer controller may already have registered itself; the test keeps the
  // old one from wiping that pointer.
  if (instance == this) instance = nullptr;
}
