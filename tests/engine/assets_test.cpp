/*
 * Writes small JSON asset trees into a temporary directory, loads them through a real Runtime, and
 * checks either the resulting objects or the text of the AssetError. The fixture prepares and
 * removes the tree, Put adds files, and LoadError reduces a load to a string that is empty on
 * success. Templates are checked when an AssetStore is constructed, so tests write their files
 * before creating a Runtime or store.
 */
#include "engine/app/runtime.h"
#include "engine/assets/assets.h"
#include "engine/render/render.h"
#include "engine/ui/ui.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Holds one setting of each kind the loader must convert. The strings passed to v.Field are the
// JSON keys the scenes use, so renaming one breaks the scene text.
struct Linker final : ComponentOf<Linker> {
  static constexpr const char* kTypeName = "Linker";
  Ref<Object> target, tmpl;
  std::vector<Ref<Object>> list;
  Ref<Text> label;
  MaterialRef mat;
  Curve curve;
  Color color;
  LayerMask mask;
  int count = 3;
  void Fields(FieldVisitor& v) override {
    v.Field("target", target);
    v.Field("tmpl", tmpl);
    v.Field("list", list);
    v.Field("label", label);
    v.Field("mat", mat);
    v.Field("curve", curve);
    v.Field("color", color);
    v.Field("mask", mask);
    v.Field("count", count);
  }
};

// A throw-away asset root per test.
struct AssetsTest : ::testing::Test {
  // The process id and test name keep tests running in parallel from sharing, and deleting, each
  // other's directory.
  fs::path root = fs::temp_directory_path() /
                  ("twinrun-assets-" + std::to_string(::getpid()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  AssetsTest() {
    ComponentRegistry::Register<Linker>();
    fs::remove_all(root);
    // An ofstream does not create directories, so Put works only below these.
    for (auto d : {"scenes", "templates/sub", "materials"}) fs::create_directories(root / d);
    Put("materials/red.json", R"({"color": "#FF0000", "renderQueue": 3000, "floats": {"_Glossiness": 0.5}})");
  }
  ~AssetsTest() override { fs::remove_all(root); }
  // The temporary stream closes at the end of the statement, so the text is on disk before any
  // load. Writing to an existing path replaces its content.
  void Put(const std::string& rel, const std::string& text) { std::ofstream(root / rel) << text; }
  std::string LoadError(const std::string& scene) {
    // Each call gets a fresh Runtime, built outside the try, so an AssetError from construction
    // would escape instead of being returned.
    Runtime rt({.assetRoot = root, .prefsFile = {}});
    try {
      rt.LoadSceneNow(scene);
    } catch (const AssetError& e) {
      return e.what();
    }
    return "";
  }
};

}  // namespace

TEST_F(AssetsTest, LoadsObjectsSettingsAndReferencesIncludingForwardOnes) {
  // The template is referred to as "coin", from the file name, not by its folder or its "Coin"
  // object name.
  Put("templates/sub/coin.json", R"({"name": "Coin", "scale": [2, 2, 2], "children": [{"name": "inner"}],
     "components": [{"type": "Linker", "target": "./inner"}]})");
  // A comes before B, so its "/B/child" references can only be resolved once later objects exist.
  // A leading slash means a scene path, "./" starts at the object holding the component, and a
  // bare word names a template.
  Put("scenes/s.json", R"({"objects": [
     {"name": "A", "components": [{"type": "Linker", "target": "/B/child", "tmpl": "coin", "list": ["/B", null, "coin"],
        "label": "/B/child", "mat": "red", "curve": [[0, 1], [1, 3, 2, 2]], "color": [0.5, 0.5, 0.5], "mask": [0, 8],
        "count": 7}]},
     {"name": "B", "position": [1, 2, 3], "rotation": [0, 90, 0],
      "children": [{"name": "child", "components": [{"type": "Text", "text": "hi"}]}]},
     {"name": "C", "instance": "coin", "position": [0, 0, 9]}]})");
  Runtime rt({.assetRoot = root, .prefsFile = {}});
  rt.LoadSceneNow("s");
  auto* l = rt.scene.FindByPath("/A")->GetComponent<Linker>();
  Object* child = rt.scene.FindByPath("/B/child");
  EXPECT_EQ(l->target.Get(), child);
  EXPECT_EQ(l->label.Get(), child->GetComponent<Text>());
  ASSERT_TRUE(l->tmpl);
  EXPECT_TRUE(l->tmpl->IsTemplate());
  EXPECT_EQ(l->tmpl->Name(), "Coin");
  EXPECT_EQ(l->list.size(), 3u);
  // A null entry keeps its slot, which is why the size is still 3.
  EXPECT_FALSE(l->list[1]);
  EXPECT_EQ(l->mat->renderQueue, 3000);
  EXPECT_EQ(l->mat->MainColor(), (Color{1, 0, 0, 1}));
  EXPECT_EQ(l->mat.get(), rt.assets.Material("red").get());  // shared
  EXPECT_NEAR(l->curve.Evaluate(1), 3, 1e-6);
  // The mask lists layer numbers, not bits: [0, 8] becomes 1 | 256 = 257.
  EXPECT_EQ(l->mask.bits, (1u << 0) | (1u << 8));
  EXPECT_EQ(l->count, 7);
  // An instance is a copy of the template whose internal references point into the copy.
  Object* c = rt.scene.FindByPath("/C");
  EXPECT_EQ(c->Name(), "C");  // the instance's own name wins
  EXPECT_EQ(c->LocalScale(), Vec3(2, 2, 2));
  // A reference left pointing at the template's own "inner" would fail here.
  EXPECT_EQ(c->GetComponent<Linker>()->target.Get(), c->Child(0));
}

TEST_F(AssetsTest, ErrorsNameTheFileAndThePlace) {
  // Each case pairs a scene with text its error must contain. 1e999 overflows a double, so the
  // parser rejects it, giving the position of the number's first character: column 18 of the
  // second line. -1e39 fits a double but not a float, so it parses and is refused later, with a
  // JSON path.
  struct Case { std::string scene, want; } cases[] = {
      {R"({"objects": [{"name": "A", "position": [1, "two", 3]}]})", "/objects/0/position/1: expected a number"},
      {R"({"objects": [{"name": "A", "colour": 1}]})", "/objects/0/colour: unknown key"},
      {R"({"objects": [{"components": [{"type": "Nope"}]}]})", "/objects/0/components/0/type: unknown component type 'Nope'"},
      {R"({"objects": [{"components": [{"type": "Linker", "cuont": 1}]}]})", "/objects/0/components/0/cuont: unknown setting"},
      {R"({"objects": [{"components": [{"type": "Linker", "target": "/Nowhere"}]}]})", "no object at path '/Nowhere'"},
      {R"({"objects": [{"components": [{"type": "Linker", "tmpl": "ghost"}]}]})", "no template named 'ghost'"},
      {R"({"objects": [{"components": [{"type": "Linker", "mat": "blue"}]}]})", "no material named 'blue'"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Linker", "label": "/A"}]}]})", "has no component of the type"},
      {R"({"objects": [{"name": "A", "layer": 40}]})", "/objects/0/layer: layer must be 0..31"},
      {R"({"objects": [{"name": "A",)", "parse error"},
      {"{\"objects\": [{\"name\": \"A\",\n \"position\": [1, 1e999, 3]}]}", "line 2, column 18: number overflow parsing '1e999'"},
      {R"({"objects": [{"name": "A", "position": [1, -1e39, 3]}]})", "/objects/0/position/1: number out of range"},
      {R"({"objects": [{"components": [{"type": "Linker", "mat": "huge"}]}]})", "huge.json: line 1, column"},
      {R"({"objects": [{"instance": "overflow"}]})", "overflow.json: line 1, column"},
      {R"({"objects": [{"components": [{"type": "Linker", "color": "#12"}]}]})", "bad colour text"},
  };
  Put("materials/huge.json", R"({"floats": {"_Glossiness": 1e999}})");
  Put("templates/overflow.json", R"({"scale": [1, 1, -2e400]})");
  for (auto& c : cases) {
    Put("scenes/bad.json", c.scene);
    std::string err = LoadError("bad");
    // The scene is named even when the fault lies in a material or template it uses, as with
    // huge.json and overflow.json.
    EXPECT_NE(err.find("bad.json"), std::string::npos) << err;
    EXPECT_NE(err.find(c.want), std::string::npos) << "got: " << err;
  }
  EXPECT_NE(LoadError("missing").find("missing.json: cannot be read"), std::string::npos);
}

TEST_F(AssetsTest, BadTemplatesAndCyclesAreReportedInTheirOwnFile) {
  // Expanding this template would never end, so the loader has to notice the repetition itself.
  Put("templates/loop.json", R"({"children": [{"instance": "loop"}]})");
  Put("templates/broken.json", R"({"scale": [1, 1]})");
  Put("scenes/a.json", R"({"objects": [{"instance": "loop"}]})");
  Put("scenes/b.json", R"({"objects": [{"instance": "broken"}]})");
  EXPECT_NE(LoadError("a").find("contains a copy of itself"), std::string::npos);
  std::string err = LoadError("b");
  EXPECT_NE(err.find("broken.json: /scale: expected 3 elements"), std::string::npos) << err;
}

// Objects nested `depth` deep: {"children": [{"children": [... {"name": leaf} ...]}]}.
std::string Nested(int depth, const std::string& leaf) {
  // Both loops run depth - 1 times, keeping the brackets balanced. Depth 1 returns the leaf alone;
  // depth 2 with {} gives {"children": [{}]}.
  std::string s;
  for (int i = 1; i < depth; ++i) s += R"({"children": [)";
  s += leaf;
  for (int i = 1; i < depth; ++i) s += "]}";
  return s;
}

TEST_F(AssetsTest, NestingIsBoundedWithAClearError) {
  // Far deeper than the limit must fail cleanly instead of exhausting the stack.
  Put("scenes/deep.json", R"({"objects": [)" + Nested(20000, "{}") + "]}");
  Put("templates/deep.json", Nested(20000, "{}"));
  Put("scenes/deep_template.json", R"({"objects": [{"instance": "deep"}]})");
  for (const char* scene : {"deep", "deep_template"}) {
    std::string err = LoadError(scene);
    EXPECT_NE(err.find("nested more than 256 deep"), std::string::npos) << err.substr(0, 300);
  }
  // A template that fits alone but not where it is placed.
  Put("templates/tall.json", Nested(200, R"({"name": "leaf"})"));
  // The instance sits at level 100 and becomes the template's root, putting the leaf at 100 + 199
  // = 299, over the limit of 256. At level 50 the leaf lands at 249 and loads.
  Put("scenes/tall_low.json", R"({"objects": [)" + Nested(100, R"({"instance": "tall"})") + "]}");
  EXPECT_NE(LoadError("tall_low").find("nested more than 256 deep"), std::string::npos);
  // Real depths load.
  Put("scenes/tall_ok.json", R"({"objects": [)" + Nested(50, R"({"instance": "tall"})") + "]}");
  EXPECT_EQ(LoadError("tall_ok"), "");
}

TEST_F(AssetsTest, DuplicateIdsAreRefused) {
  // Subfolders do not separate ids, so both files claim "twin".
  Put("templates/sub/twin.json", "{}");
  Put("templates/twin.json", "{}");
  EXPECT_THROW(AssetStore{root}, AssetError);
}

TEST_F(AssetsTest, AFailedLoadLeavesTheCurrentSceneStanding) {
  Put("scenes/good.json", R"({"objects": [{"name": "Keep"}]})");
  Put("scenes/bad.json", R"({"objects": [{"name": 5}]})");
  // One Runtime serves both loads, unlike LoadError, because the first scene must survive the
  // second load's exception.
  Runtime rt({.assetRoot = root, .prefsFile = {}});
  rt.LoadSceneNow("good");
  EXPECT_THROW(rt.LoadSceneNow("bad"), AssetError);
  EXPECT_NE(rt.scene.Find("Keep"), nullptr);
}
