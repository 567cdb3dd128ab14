// Every text a screen shows fits its box, stays on the screen and keeps clear of the other texts
// shown with it: the HUD, each flow of the game screen, and the advert card and banner, with the
// longest values the run gives them, in a portrait phone window and in a landscape one.
#include <gtest/gtest.h>

#include <functional>

#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/render/text.h"
#include "engine/ui/ui.h"
#include "run/GameComponents.h"
#include "run/GameManager.h"
#include "screens/UI_Objs.h"
#include "services/AdsScreen.h"

using namespace engine;

namespace {

struct Box {
  const Object* object;
  Vec2 min, max;
};

class ScreenLayout : public ::testing::TestWithParam<Vec2> {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    RegisterGameComponents();
    savedScreen_ = Camera::screenSize;
    Camera::screenSize = GetParam();
    rt.LoadSceneNow("game");
    rt.Frame(1.0f / 30);
    gm = GameManager::instance;
    ASSERT_TRUE(gm);
    gm->SetEnabled(false);  // the run stands still; the flows are called by hand
    // The longest values a run puts into the texts.
    gm->Level = 9999;
    GameManager::Reward_Multiplier = "10";
    GameManager::Sliced_Current = 999;
    for (const char* path : {"Coins", "Score", "Timer", "SliceBar/SlicedCurrent", "SliceBar/SlicedTotal"})
      Hud(path)->text = std::string(path) == "Coins" ? "99999" : "999";
    Hud("LevelText")->text = "Level 9999";
    Hud("ProgressBar/LvlC")->text = "9999";
    Hud("ProgressBar/LvlN")->text = "9999";
  }
  void TearDown() override {
    SetTimeScale(1);
    GameManager::Reward_Multiplier.clear();
    GameManager::Sliced_Current = 0;
    Camera::screenSize = savedScreen_;
    SetLogEcho(true);
  }
  Text* Hud(const std::string& path) {
    Object* o = gm->Canvas->FindChild(path);
    return o ? o->GetComponent<Text>() : nullptr;
  }

  // The texts drawn under a canvas object, in its units.
  static std::vector<Box> Texts(const Object* canvas) {
    std::vector<Box> out;
    std::function<void(const Object*)> walk = [&](const Object* o) {
      if (!o->ActiveSelf() || o->DestroyPending()) return;
      if (auto* t = o->GetComponent<Text>(); t && t->Enabled() && !t->text.empty()) {
        Box b{o, {}, {}};
        if (CanvasRect(canvas, o, b.min, b.max)) out.push_back(b);
      }
      for (const auto& c : o->Children()) walk(c.get());
    };
    for (const auto& c : canvas->Children()) walk(c.get());
    return out;
  }
  static std::string PathOf(const Object* o) {
    std::string p = o->Name();
    for (const Object* a = o->Parent(); a && a->Parent(); a = a->Parent()) p = a->Name() + "/" + p;
    return p;
  }
  // Fits its box, on at most two lines; inside the visible canvas; clear of every other text.
  static void Check(const Object* canvas, const std::string& view) {
    SCOPED_TRACE(view);
    const Vec2 half = canvas->GetComponent<Canvas>()->RectSize() * 0.5f;
    std::vector<Box> boxes = Texts(canvas);
    ASSERT_FALSE(boxes.empty());
    std::vector<TextQuad> quads;
    for (const Box& b : boxes) {
      const Text* t = b.object->GetComponent<Text>();
      TextLayoutDesc d;
      d.fontSize = t->fontSize;
      d.alignment = t->alignment;
      d.box = b.object->GetComponent<RectTransform>()->size;
      quads.clear();
      const Vec2 used = LayoutText(t->text, d, quads);
      const float line = UiAtlas::Get().LineHeight() * t->fontSize / UiAtlas::kBasePixels;
      EXPECT_LE(used.x, d.box.x + 0.5f) << PathOf(b.object) << " \"" << t->text << "\" is too wide";
      EXPECT_LE(used.y, d.box.y + 0.5f) << PathOf(b.object) << " \"" << t->text << "\" is too tall";
      EXPECT_LE(used.y, 2 * line + 0.5f) << PathOf(b.object) << " \"" << t->text << "\" takes more than two lines";
      EXPECT_TRUE(b.min.x >= -half.x && b.max.x <= half.x && b.min.y >= -half.y && b.max.y <= half.y)
          << PathOf(b.object) << " leaves the screen";
    }
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const Box &a = boxes[i], &b = boxes[j];
        const bool apart = a.max.x <= b.min.x || b.max.x <= a.min.x || a.max.y <= b.min.y || b.max.y <= a.min.y;
        EXPECT_TRUE(apart) << PathOf(a.object) << " overlaps " << PathOf(b.object);
      }
  }

  Runtime rt;
  GameManager* gm = nullptr;
  Vec2 savedScreen_;
};

}  // namespace

TEST_P(ScreenLayout, EveryFlowOfTheGameScreenOverTheHud) {
  const Object* canvas = gm->Canvas.Get();
  Check(canvas, "HUD");
  struct Flow {
    const char* name;
    std::function<void(UI_Objs&)> run;
  } flows[] = {
      {"intro", [](UI_Objs& s) { s.Intro_UI(); }},
      {"release prompt", [](UI_Objs& s) { s.Intro_Tut(1); }},
      {"press prompt", [](UI_Objs& s) { s.Intro_Tut(2); }},
      {"press prompt, level 2", [](UI_Objs& s) { s.Intro_Tut(3); }},
      {"complete", [](UI_Objs& s) { s.Completed2(); }},
      {"failed", [](UI_Objs& s) { s.ShowPanels(true, false, false, true, false, false); }},
      {"continue offer",
       [](UI_Objs& s) {
         s.ShowPanels(false, true, false, false, true, false);
         s.uAd->FindChild("SkipBtn")->SetActive(true);
       }},
  };
  for (const Flow& f : flows) {
    UI_Objs* s = gm->NewScreen();
    ASSERT_TRUE(s);
    f.run(*s);
    Check(canvas, f.name);
    Destroy(s->GetObject());
    rt.Frame(1.0f / 30);
  }
}

TEST_P(ScreenLayout, AdvertCardOfEachKindAndTheBanner) {
  Object* card = Instantiate(rt.assets.Template("AdCard"));
  for (AdKind kind : {AdKind::Interstitial, AdKind::Rewarded}) {
    // A unit id as long as a real one.
    card->GetComponent<AdCard>()->Show({kind, "ca-app-pub-3940256099942544/5224354917", 5});
    Check(card, kind == AdKind::Rewarded ? "rewarded card" : "interstitial card");
  }
  Object* banner = Instantiate(rt.assets.Template("AdBanner"));
  Check(banner, "banner");
}

INSTANTIATE_TEST_SUITE_P(Windows, ScreenLayout, ::testing::Values(Vec2(540, 960), Vec2(1280, 720)),
                         [](const auto& info) { return info.param.x < info.param.y ? "Portrait" : "Landscape"; });
