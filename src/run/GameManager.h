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

  // ==== Screens (game screen, adverts, analytics) ===============================================
  float FailedEnd_Duration = 1;  // seconds the failed panel stays before the level restarts
  UI_Objs* NewScreen();    // replaces UI_canvas with a fresh copy of UI_gOver

  // ==== Runner (steering, motion, jumps, checks, failure, scoring, camera, colours) ==============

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
