// GameManager: the run controller. One component on one scene object, the single instance through
// which every other component reaches the run.
//
// [SECTION] index
//   statics and run-state codes
//   run flags and counters, speed, level/course/progress, characters, looks, camera, screen
//   start-up (GameManager_Startup.cpp)        level text (GameManager_LevelText.cpp)
//   course builder (GameManager_Course.cpp)   reward row (GameManager_RewardRow.cpp)
//   course items (GameManager_CourseItems.cpp) formation materials (GameManager_FormationMats.cpp)
//   slice counter (GameManager_SliceCounter.cpp) level build (GameManager_LevelBuild.cpp)
//   reset, continue, next level (GameManager_Reset.cpp)
//   frame and fixed-step dispatch (GameManager_Dispatch.cpp)
//   runner: intro, steering, motion, jumps, checks, failure, scoring, camera, colours
#pragma once

#include "engine/anim/anim.h"
#include "engine/math/math.h"
#include "engine/physics/physics.h"
#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "engine/time/time.h"
#include "engine/ui/ui.h"

#include <functional>
#include <string>
#include <vector>

using engine::Color;
using engine::Curve;
using engine::Gradient;
using engine::LayerMask;
using engine::MaterialRef;
using engine::Quat;
using engine::Ref;
using engine::TextAssetRef;
using engine::Vec2;
using engine::Vec3;

class UI_Objs;
namespace engine {
class Sliceable;
struct SlicePlane;
struct CutAttempt;
}  // namespace engine

class GameManager final : public engine::ComponentOf<GameManager> {
 public:
  static constexpr const char* kTypeName = "GameManager";
  GameManager();
  void Fields(engine::FieldVisitor& v) override;
  void Methods(engine::MethodTable& t) override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void FixedUpdate() override;
  void OnDestroy() override;

  // ---- Statics ---------------------------------------------------------------------------------
  static GameManager* instance;  // the live run controller (cleared when it is destroyed)
  static int Score_S;            // whole seconds of the current run's moving time
  static int Distance_S;         // floor of the pivot's world z
  static int Sliced_Current;     // objects sliced in this build of the course
  static int Sliced_Total;       // sliceable objects in the course
  static std::string Reward_Multiplier;  // multiplier text of the reward target landed on

  // ---- Run-state codes -------------------------------------------------------------------------
  int Moving = 0;                // -2 stopped, -1/0 waiting, 1 intro run-in, 2 running
  int GameOver = 0;              // 0 playing, 1 completed, 2.. failed, 20 result shown
  int IntroAnim = -1;            // -1 not started, 0..2 phases, 10 handed to steering
  int Jump = 0;                  // 0 ground, 1..6 jump states

  // ---- Run flags and counters ------------------------------------------------------------------
  bool CanControl = true;
  bool moveOn = false;
  bool LastJump = false;
  bool noHit_Force = false;
  float hitCooldown = 0;         // seconds
  // After a continue the pair may stand where the road is narrow: the checks (and their
  // cooldown) wait for the first touch, so an idle player does not lose the paid-for continue.
  bool continueHold = false;
  int btnPress = 0;
  int OndulateStep = 0;
  int loopsFinished = 0;
  float LerpPos = 0;
  float sineAdd = 90;
  bool dir = false;
  float curveAmpX = 0;
  float LerpEase = 1;
  float easeDefault = 7;
  float StartPos = -2.5f;
  Vec3 lastSafePos{0, 0, 0};
  float jumpAdd = 0;
  Vec2 j_Pos{0, 0};
  float JumpHeightAdd = 0;
  float JumpSpeedAdd = 0;
  engine::RaycastHit rayHit;

  // ---- Speed -----------------------------------------------------------------------------------
  float MoveSpeed = 0.01f;
  float baseMoveSpeed = 0;
  float move_targetSpeed = 0;
  Vec2 move_Limits{0.16f, 1};
  float move_SpeedSub = 0.1f;
  float speedBonus = 0;
  // MoveSpeed as last written by MoveForward and the bonus in it: the next step eases the speed
  // without the bonus, so a bonus held over many steps is not added again each step.
  float movedSpeed = 0, movedBonus = 0;
  float flightEnd = -1;  // z where the final flight ends: the end of the reward row, or its landing mark
  int ar_MissCount = 0;
  int missCount = 0;

  // ---- Level, course and progress --------------------------------------------------------------
  int Level = 1;
  int CoinsTotal = 0;
  bool SaveLoad = true;
  std::vector<std::string> strPub3_Level;
  Ref<engine::Object> BG_Parent;
  std::vector<Ref<engine::Object>> roadPanels;
  std::vector<Ref<engine::Object>> envPanels;
  int panelsSpawned = -3;
  int envTemplateId = 0;
  int envSpawned = 0;
  int pieceIndex = 0;
  float PanelSpacing = 10;
  float PanelOffset = -10;
  int PanelCount = 5;
  std::vector<Ref<engine::Object>> pBG_Pannels;
  float spawnZ = 0;
  float panelStartZ = 0;
  int levelEntryId = 0;
  std::vector<MaterialRef> MatColors;
  float MaxDist = 20;
  float EnvSpacing = 50;
  float finRoadDist = -1;
  float finDist = -1;
  float finDist_End = -1;
  float LastJumpHeight = 10;
  std::vector<Ref<engine::Object>> pFinish;
  std::vector<MaterialRef> Interior_Mat;
  float HappyEnd_Delay = 2;

  // ---- Characters ------------------------------------------------------------------------------
  Ref<engine::Object> PlayerPivot, Char1, Char2, Char1M, Char2M;
  Ref<engine::Object> PaintP1, paintP2, jumpBody;
  Ref<engine::Object> char1Mesh, char2Mesh, char1Body, char2Body;
  Ref<engine::Animator> char1Anim, char2Anim;
  Quat char1AnimRot{1, 0, 0, 0}, char2AnimRot{1, 0, 0, 0};
  Ref<engine::Object> trailMask1, trailMask2;
  Ref<engine::Animator> pivotAnim;

  // ---- Looks -----------------------------------------------------------------------------------
  MaterialRef Char1Mat, Char2Mat, Char1bMat, Char2bMat;
  int cId = -1;
  float ColorLerpSpeed = 2;
  std::vector<MaterialRef> bg_Colors;

  // ---- Camera ----------------------------------------------------------------------------------
  Ref<engine::Object> mCam;
  std::vector<Vec3> camRotations;
  int camRotationId = -1;
  float camFov = 50;
  float camFollowT = 0;

  // ---- Screen ----------------------------------------------------------------------------------
  Ref<engine::Object> Canvas;
  Ref<engine::Object> UI_gOver;
  Ref<engine::Object> UI_canvas;
  Ref<engine::Text> coins_Text;
  Ref<engine::Object> progress_point;
  Vec2 progressRange{-140, 140};
  Ref<engine::Image> IntroTrail_L, IntroTrail_R;
  Ref<engine::CanvasGroup> fJump_PowBar;
  Ref<engine::Image> fJump_Fill;
  Gradient fJump_PowColors;

  // ---- Layers ----------------------------------------------------------------------------------
  LayerMask ObstLayers{~0u};

  // ==== Start-up and stored progress ===========================================================
  bool DeleteSave = false;
  int ForceLevel = -1;
  std::string CameraRotations = "0,90;-60,45;0,0;0,-75";
  Vec3 camChildPos{0, 0, 0};
  Vec3 camChildEuler{0, 0, 0};
  static std::vector<Vec3> ParseCameraRotations(const std::string& text);
  std::string CoinsKey() const;  // product name + "_Coins"
  std::string LevelKey() const;  // product name + "_Level"

  // ==== Level text and level selection ==========================================================
  TextAssetRef SpawnTxt;
  TextAssetRef AfterSequenceTxt;
  std::vector<std::string> strPub1_AllLevels;
  void FormationSpawn();

  // ==== Course builder: segments, road pieces and finish (GameManager_Course.cpp) ===============
  std::vector<Ref<engine::Object>> pTrampolines;  // trampoline pieces, found by template name
  std::vector<Ref<engine::Object>> pCoins;        // every template items name; [52] coin over trampolines
  float FinishJump = 0.5f;                        // jump speed factor of the finish spring
  float FinisUp = 1;                              // jump height factor of the finish spring, × MoveSpeed
  void SpawnRoad();                               // lays the current segments under BG_Parent
  float PanelEnd() const;                         // E: end z of the last entry of roadPanels
  float PieceLengthFactor(const engine::Object* piece) const;  // z scale of its road child, else its own
  static const std::vector<std::string>& RoadTable();  // entry i names pBG_Pannels[i]
  static std::function<void(GameManager&)> courseBuilt;  // told after every BuildLevel (tools, tests)

  // ==== Reward row (GameManager_RewardRow.cpp) ===================================================
  std::vector<Ref<engine::Object>> pAirTargets;   // [0] type-1 targets, [1] the others, [2] the last slot
  float EndGap = 3;                               // road end to the row
  float End_AirTarg_Spacing = 13;                 // spacing of the row's slots along z
  float EndRand_Level = 20;                       // first level with a random row
  float EndRand_Lenght = 9;                       // draws of a random row
  MaterialRef FindRewardMat(const std::string& n) const;

  // ==== Slopes, arches and formations (GameManager_CourseItems.cpp) =============================
  std::vector<Ref<engine::Object>> pSlopeJump;    // slope ramps, numbered from 1 in the level text
  std::vector<Ref<engine::Object>> pArch;         // [0] the normal arch, [1] the "a2" arch
  float slp_JumpCoef = 1;                         // factor of a slope spring's jump speed
  float JumpLandOffset = 1;                       // landing distance beyond the piece's end
  float Trampolines_LandOffset = 3.5f;            // landing distance when the next segment holds a t
  engine::Object* FindSpawnPref(const std::string& name) const;
  static float ParseFloatLoose(const std::string& s);  // -1 when it does not parse

  // ==== Springs, trampolines and arches (read by Spring_Jump) ====================================
  float tr_JumpSpeed = 0.82f;                     // jumpSpeed of trampolines
  float tr_JumpHeight = 0.1f;                     // jumpHeight of trampolines
  float slp_JumpSpeed = 1;                        // jumpSpeed of slope springs
  float slp_JumpHeight = 1;                       // jumpHeight of slope springs
  float Trampolines_JumpHeight = -4;              // JumpHeightAdd after a trampoline launch
  float TrampolinesSpacing = 6;                   // landing z of a trampoline jump beyond the pad
  float TrampsExplode_Force = 5;                  // push on the pieces of a broken trampoline
  float move_SpeedAdd = 0.2f;                     // raise of move_targetSpeed per arch pass
  MaterialRef Arch_Def;                           // arch colours before a pass
  MaterialRef Arch_Pass;                          // arch colours after a pass

  // ==== Obstacle intro movement and coin groups (read by ObstacleAnim, AnimPlay_AutoDelay) =======
  float obst_ActivationObstaclesAdd = 0;          // added to every obstacle's activation distance
  float obst_MoveSpeedAdd = 1;                    // factor on every obstacle's slide rate
  float obst_ScaleSpeedAdd = 1;                   // factor on every obstacle's scale-in rate
  float coin_PickUp_Range = 1;                    // pickup distance of a coin, world units
  std::string coolT_AllCoins = "Cool";            // praise texts for an emptied group, ","-separated
  Ref<engine::Object> Cool_Pref;                  // praise text template (a UI text on its root)

  // ==== Knife contact slicing (read by KnifeContactSlicer) ========================================
  Ref<engine::Object> OneUp_2;                    // popup at an object's first knife contact
  Vec3 Offset1{0, 0, 0};                          // world offset of that popup from the knife

  // ==== Formation materials (GameManager_FormationMats.cpp) ======================================
  std::vector<std::string> Interior_Str{"1,2"};   // entry s: comma list of indexes into Interior_Mat
  std::vector<std::string> Exterior_Str{"1,2"};   // entry s: comma list of indexes into Exterior_Mat
  std::vector<MaterialRef> Exterior_Mat;
  bool Interiormaterial_SplashColor = true;       // interior material also colours the splashes
  void FormationMaterials(engine::Object* formation, engine::Object* tmpl, int si, int se);
  static int ParseIndex(const std::string& s);    // -1 when it does not parse

  // ==== Slice counter (shared by the course builder and the scoring) =============================
  Ref<engine::Text> k_Counter_Text_c, k_Counter_Text_t;
  Ref<engine::Object> progressK_knive;
  Ref<engine::Image> progressK_bar;
  Vec2 progressK_Range{-465, -75};
  void SliceCounterUpdate();

 private:
  // Frame dispatch: pieces left behind are removed
  void RetirePassedPieces();
  static bool FallenKnifeZone(const engine::Rigidbody& rb, float pairBottom);
  std::vector<engine::Object*> retired_;
  // Course builder
  std::string jointMark = "g";
  std::string itemSep = ";";
  std::string trampMark = "tramp";
  std::string coinSpawnMark = "coin_spawn";
  bool finishSegment = false;
  void CourseFields(engine::FieldVisitor& v);
  void PlaceFinish(size_t segment, const std::string& head, float e);
  void PlaceTrampolineCoins(engine::Object* piece);
  // Reward row
  std::vector<std::string> rewardBag;
  int bagPick = 0;
  void DrawRandomRow(size_t segment);
  engine::Object* PlaceRewardRow(size_t segment, float e);
  // Slopes, arches and formations
  std::string slopeMark = "slope";
  std::string archMark = "arch";
  std::string cutMark = "!";
  std::string pendingSlope;
  std::vector<std::string> specParts;
  std::vector<Ref<engine::Object>> comboChildren;
  void ApplyPendingSlope(const std::string& segText);
  void PlaceItem(const std::string& item, const std::string& segText);
  void FillSlots(engine::Object* formation, engine::Object* filler);
  // Formation materials
  std::vector<std::string> inMatList, exMatList;
  int inMatIndex = 0;
  int inMatStep = 1;
  int exMatIndex = 0;
  MaterialRef inMat, exMat;
  void SetSliceInsideMat(engine::Object* o, const MaterialRef& m);
  void SetOutsideMat(engine::Object* o, const MaterialRef& m);
  // Slice counter
  float slicedRatio = 0;

 public:
  // ==== Level construction, colour sets and scenery panels =======================================
  Ref<engine::Object> Env_Parent;
  std::vector<Ref<engine::Object>> pEnvir_Pannels;
  int EnvPanelCount = 3;
  Vec3 Env_Offset{0, -175.2f, 0};
  float Env_OffsetStart = -5;
  MaterialRef EnvirMat, EnvirMat_rew;
  std::vector<MaterialRef> envir_Colors;
  void BuildLevel();
  void EnvPanelsUpdate();
  void ApplyColorSet(int i);  // camera background and scenery materials from colour set i

  // ==== Level reset, continue and next level =====================================================
  float MoveSpeed_LevelAdd = 0.001f;
  Vec2 moveAdd_Limits{0.16f, 0.25f};
  bool demoBuild = true;
  MaterialRef startMat, startMat_Trail;
  Ref<engine::Text> k_CurrentLvl_Text, progress_LvlC, progress_LvlN, ScoreT;
  float runTime = 0;
  float timerCount = 0;
  void LvlReset();
  void LvlContinue();
  void NextLevel();
  void CharsRestore();

  // ==== Frame and physics-step dispatch ==========================================================
  float TimerType = 0;
  Ref<engine::Text> TimerT;
  bool LvlRes = false;
  bool CamColor_On = false;
  int bgColorShift = 0;
  void LevelCompleteSet();
  // Pieces of the course (cut halves, trampoline halves) asleep this far behind the main camera
  // are out of view for good: the camera only goes forward until the course is rebuilt.
  static constexpr float kPassedPieceMargin = 15;
  // A cut piece's slice zone this far below the pair and its ground, falling, is out of reach and
  // is put to sleep.
  static constexpr float kFallenZoneDepth = 10;

  // ==== Screens (game screen, adverts, analytics) ===============================================
  float FailedEnd_Duration = 1;  // seconds the failed panel stays before the level restarts
  UI_Objs* NewScreen();    // replaces UI_canvas with a fresh copy of UI_gOver

  // ==== Runner (steering, motion, jumps, checks, failure, scoring, camera, colours) ==============
  // Operations: src/runner/GameManager_<Concern>.cpp, one file per concern.

  // -- Intro run-in and tutorial prompts (GameManager_Intro.cpp)
  float IntroDistance = 10;           // pivot run over intro curve time 0..1
  float intro_SideSize = 0.75f;       // factor on RestPos.x for the run-in swing
  Vec2 IntroSpeed{1, -0.6f};          // x: rate held or past the threshold; y: slide-back factor
  float IntroSpeedB = 5.5f;           // overall factor on the run-in rate
  float IntroThresh = 0.5f;           // curve time past which the run-in completes on its own
  bool IntroTutorial = true;          // tutorial prompts on levels 1 and 2
  Ref<engine::Object> Stencil_BG;     // shown as the intro starts, hidden in the hand-over swing
  float f3 = 0;                       // factor on the intro trail fill during the hand-over swing

  // -- Mirrored steering and swing curves (GameManager_Steering.cpp)
  Vec3 RestPos{7, 0, 0};              // x: rest distance from the centre and steering limit
  Vec3 OndulationSize{5, 0, 0};       // x: swing amplitude; y: paint-trail height amplitude
  Vec3 OndulationSpeed{1, 0, 0};      // x: curve time per second
  float MoveInSpeed = 0.7f;           // curve-time factor while approaching after a new hold
  float MoveOutSpeed = 1.4f;          // curve-time factor while moving out after a release
  float LerpSpeed = 1;                // per second: anchors closing on their targets
  float ColorChangeThresh = 0.18f;    // half-width of the colour band around the centre
  float FirstKnotTimeTap = 1;         // hold timer a hold must pass before a knot can start
  float NoLoopThresh = 0.1f;          // a touch begun this near the centre starts no knot
  float CenterBackLoop = 0.52f;       // a knot ends early below this curve time near the centre
  float f_ThStart = 0.2f;             // curve time the held swing resumes at after a rebuild
  int TrailMove_Type = 1;             // paint-trail height: >= 1 by position, 0 by curve time
  bool TwistRight = true;             // negates the paint-trail height amplitude
  float tempCoef = 1.5f;              // factor in the side test of TrailCurveY
  bool ForceMoveDebug = false;        // every step behaves as held
  void ReadTouch();                   // once per frame: finger state, new touches, hold timer
  void MoveChars();                   // one steering step (intro, prompts, knots, jump, checks)
  void aCv(float amplitude, int mode);                 // swing (1) or move (3) curve
  void aCv_Y(float height, float halfWidth, int mode); // paint-trail curve
  void TrailCurveY();                 // rebuilds the trail curve when character 1 changes side

  // -- Forward motion and speed control (GameManager_Motion.cpp)
  float MoveAmp = 10;                 // the pivot moves MoveSpeed / MoveAmp per fixed step
  float move_targetLerp = 0.1f;       // per second: MoveSpeed easing toward move_targetSpeed
  int ar_MissSubtract = 2;            // missed arches that cost one speed drop
  void MoveForward();                 // one fixed step of forward motion

  // -- Jumps and landings (GameManager_Jumps.cpp)
  float JumpHeight = 7;               // peak of a normal jump before JumpHeightAdd
  float FarJump_MoveBoost = 0.2f;     // speedBonus during a normal jump longer than 30
  Vec3 JumpSpin_Direction{3, 0, 0};   // air spin, Euler degrees per step scaled by -spinT
  float SquishSpeed = 4;              // growth of squashTime per second
  Vec3 SquishScale1{1.8f, 0.6f, 1.8f};  // mesh scale at full squash
  Curve aSquishCurve;                 // squash weight over squashTime / 10
  Curve aTrailJump;                   // trail alpha over the jump's progress
  Curve aJumpCurve;                   // the current jump's height curve (keys at world z)
  std::vector<Ref<engine::Object>> pEndCam;  // [0]: pose and camera of the end move
  float LastJumpHeight_Lerp = 4;      // ease rate of the final flight's height
  float LastJump_Speed = 0.2f;        // speedBonus reached as the final flight passes finDist_End
  float endLand_Spacing = 20;         // final landing z per speed step
  float endLand_PosOffset = 10;       // final landing z added once
  float LastBounce_Height = 4;        // peak of the bounce after the final landing
  float LastBounce_Speed = 0.84f;     // braking factor during that bounce
  Vec2 LastBounce_Distance{3, 7};     // range of the bounce's length
  float Splashes_OffDelay = 5;        // seconds: fade delay of a normal landing's splashes
  float LastSplash_OffDelay = 0.5f;   // seconds: fade delay of the final landing's splashes
  float jumpAdd_2 = 0;                // squash progress of a normal landing
  float spinT = 0;                    // air spin progress 0..1
  int shineDone = 0;                  // 1 once "shine" fired for this jump
  float squashTime = 0;               // squash timer of a normal landing
  std::string tmpName;                // collider name of the last landing ray
  void JumpStart();                   // a launcher has written j_Pos and the add-ons

  // -- Obstacle, ground and target checks (GameManager_Checks.cpp)
  Vec3 Obst_Offset{0, 0, 0};          // offset of the forward ray's origin from Char1M
  float Obst_RayLenght = 1;           // length of the forward ray
  float LastJump_RayL = 2;            // extra forward length while LastJump
  std::string ob_BounceBack_Name = "obstacle";  // name part that marks an obstacle
  int noGroundCount = 0;              // ground checks in a row that found no ground

  // -- Breaking, falling and landing splashes (GameManager_Failure.cpp)
  float AfterHitShiled_Time = 1.5f;   // seconds the checks pause after a failure
  float Gameover_BackOffset = 12;     // a failure moves the continue point back this far
  float KnivesExplode_Force = 300;    // force and radius of the break explosion
  Ref<engine::Object> BrokenSphere2;  // broken pieces of character 1
  Ref<engine::Object> BrokenSphere1;  // broken pieces of character 2
  Ref<engine::Object> pSplashLand;    // one landing splash
  Vec2 gSplash_ScaleRandom{2.1f, 2.65f};  // range of a splash's scale
  void Assign_brokenMats();           // called from the scene: body materials on the pieces

  // -- Coins, slices and reward payout (GameManager_Scoring.cpp)
  std::string coinA_Pick = "Coin_collect";  // state a picked coin cross-fades to
  float coin_AnimCrossFade = 0.1f;    // normalised duration of that cross-fade
  int coin_PickAdd = 1;               // coins per coin picked
  Ref<engine::Object> OneUp;          // floating marker placed over a picked coin
  int CoinsCurrent = 0;               // multiplier of the last payout
  float SliceExplode_Force = 5;       // push of a cut object's first piece
  float SliceExplode_Radius = 5;
  float SliceExplode_SidePush = 1;    // explosion centre this far along world -x
  std::vector<Ref<engine::Object>> Splashes;  // [0] default, [1] objects tagged "Fruit"
  float Confetti_Delay = 1;           // seconds from the "fin_" hit to ConfettiSpawn
  Ref<engine::Object> pConfettiCam;   // confetti with its own camera
  Ref<engine::Object> UI_Cam;         // UI camera holder; the confetti goes under it
  void CoinCollect(engine::Object* coin);  // a coin group hands over one coin
  void SliceAdd(int count);           // slice count, kept within 0..Sliced_Total
  static void AfterSlice_Do(engine::Object* piece, bool noPush);  // a cut piece gets physics
  // The sliceables' start-of-cut hook: counts the object once, splashes, gives its pieces physics.
  static engine::CutAttempt SliceHook(engine::Sliceable& target, const engine::SlicePlane& plane);
  engine::Routine RewardLandWait();   // watches for a "fin_" surface below the final flight
  void ConfettiSpawn();

  // -- Camera presets, follow and end camera (GameManager_Camera.cpp)
  Curve aCamCurve;                    // ease of the preset turn and of the end move's rotation
  float CamLerpSpeed = 1;             // preset turn progress per second
  float IntroCamLerp = 3;             // extra factor while Moving is not above 1
  float camFollowGradeSpeed = 1;      // growth of camFollowT per second
  Vec2 camFollowGrade{0.1f, 1};       // bounds of camFollowT
  void CamNextRotation();             // turn to the next preset
  engine::Routine CamRotateTo(Vec3 angles, float fov);   // the preset turn, not started
  void CamFollow();                   // one follow step of the holder
  engine::Routine EndCamMove(Vec3 angles, Vec3 localPos, float fov);  // the end move, not started

  // -- Character colour cycling (GameManager_Colours.cpp)
  std::vector<MaterialRef> cm_1, cm_2, cm_Rainbow;  // first, second, rainbow colours
  int ColorType = 0;                  // 1: rainbow pairs from cm_Rainbow
  void ColorsNext();                  // next pair of the cycle, blended in
  engine::Routine ColorsLerp(MaterialRef mat1, MaterialRef mat2);  // the blend, not started

 private:
  friend struct RunnerProbe;          // tests read the steering's private state

  // Runner settings and handlers by name (GameManager_RunnerFields.cpp).
  void RunnerFields(engine::FieldVisitor& v);
  void RunnerMethods(engine::MethodTable& t);

  // Intro
  float tut1_ReleaseZ = 10.85f, tut1_CrossZ = 24;
  float tut2_ReleaseZ = 10.85f, tut2_CrossZ = 27.5f, tut2_ReleaseZ2 = 74.6f, tut2_CrossZ2 = 84.3f;
  bool IntroSteps(bool& b1, float dt);  // false when the call ends inside the run-in
  void TutorialPrompts();
  void TutorialPrompt(bool release, int step);

  // Steering
  Vec3 targetPos1{0, 0, 0}, targetPos2{0, 0, 0};
  Curve aCurveX, aCurveY;
  float curveAmpY = 0;
  float tapHoldAdd = 0;               // hold timer: +5 per second of touching
  int touchState = 0;                 // -1 no touch, 1 new touch taken, 2 a knot started
  int knotArmed = 0;
  bool startNearCentre = false;
  int colorCh = 0;
  bool centreLatch = false;
  float prevChar1X = 0;
  int trailCurveDir = -1;
  Vec3 char1PrevPos{0, 0, 0}, char2PrevPos{0, 0, 0};
  void SteerHeld(float dt);
  void SteerReleased(float dt);
  void FaceBodies();

  // Motion
  Vec3 moveDir{0, 0, -1};

  // Jumps
  void JumpUpdate();
  void SetTrailAlpha(float a);
  void AirTrails(bool clearAndShow);  // clear and show, or hide, the "air_Trail" children
  void PaintTrailsEmit(bool on);

  // Checks
  void ObstacleCheck();

  // Failure
  void HitFail(bool fall);
  void GroundSplashes(float fade);    // fade in seconds; 0: the splashes stay

  // Scoring
  engine::RoutineHandle rewardRoutine;
  void RewardLand(const std::string& multiplierText);

  // Camera
  engine::RoutineHandle camRoutine;
  engine::RoutineHandle endCamRoutine;
  Ref<engine::Camera> mainCam;

  // Reset: the runner's routines and delayed calls belong to the run that started them.
  void StopRunnerWork();

  // Colours
  engine::RoutineHandle colorsRoutine;
  Color mixColor{0, 0, 0, 0}, mixEmission{0, 0, 0, 0};
  Color body1FromColor{0, 0, 0, 0}, body2FromColor{0, 0, 0, 0};
  Color body1FromEmission{0, 0, 0, 0}, body2FromEmission{0, 0, 0, 0};

 private:
  std::string levelText;
  std::string levelSep = "#";
  std::string listSep = ",";
  std::string segmentSep = "/";
  void ProgressMarkerUpdate();
  void TrailsClear();
  void CharactersReset();   // animator rotations, "air_Trail" off, trails cleared and shown
  void LooksReset();        // trail and body materials from the start materials
  void RemoveCourse();      // deactivates and destroys the old course root
};
