/*
 * Splits label text into text and sprite runs and compares them in order, then presses a button
 * that finds its component and method by name on another object. One hit counter lasts through all
 * the clicks, so a press that should have been blocked shows as a count above 1.
 */
#include "engine/ui/ui.h"

#include <gtest/gtest.h>

#include "engine/app/runtime.h"
#include "engine/log/log.h"

using namespace engine;

TEST(SplitSpriteTags, TextAndSpritesInOrder) {
  using R = std::vector<TextRun>;
  // A tag with an empty name or no closing bracket stays in the text as written, other tags pass
  // through, and neighbouring sprites get no empty text run between them.
  struct Case {
    const char* text;
    R want;
  } cases[] = {
      {"", R{}},
      {"Level 7", R{{"Level 7", ""}}},
      {"12<sprite name=x3>", R{{"12", ""}, {"", "x3"}}},
      {"+36<sprite name=coin>!", R{{"+36", ""}, {"", "coin"}, {"!", ""}}},
      {"<sprite name=\"coin\"><sprite name=x10>", R{{"", "coin"}, {"", "x10"}}},
      {"5<sprite name=x 10 >", R{{"5", ""}, {"", "x 10 "}}},
      {"a <sprite name=> b", R{{"a <sprite name=> b", ""}}},
      {"a <sprite name=x3 and no end", R{{"a <sprite name=x3 and no end", ""}}},
      {"<b>bold</b> <sprite name=coin>", R{{"<b>bold</b> ", ""}, {"", "coin"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitSpriteTags(c.text), c.want) << c.text;
}

namespace {
class Counter final : public ComponentOf<Counter> {
 public:
  static constexpr const char* kTypeName = "Counter";
  void Methods(MethodTable& t) override {
    t.Add("Hit", [this] { ++hits; });
  }
  int hits = 0;
};
}  // namespace

TEST(Button, ClickCallsTheBoundMethodOnlyWhenItCanBePressed) {
  Runtime rt;
  Object* target = CreateObject("Target");
  auto* counter = target->AddComponent<Counter>();
  Object* panel = CreateObject("Panel");
  auto* button = CreateObject("Btn", panel)->AddComponent<Button>();
  button->target = target;
  button->component = "Counter";
  button->method = "Hit";
  button->Click();
  EXPECT_EQ(counter->hits, 1);

  panel->SetActive(false);  // buttons on hidden panels cannot be pressed
  button->Click();
  // Switched off while the panel is still hidden, so once the panel is back only this flag can
  // block the click.
  button->interactable = false;
  panel->SetActive(true);
  button->Click();
  EXPECT_EQ(counter->hits, 1);

  button->interactable = true;
  button->method = "Miss";
  LogCapture log;
  button->Click();
  EXPECT_EQ(counter->hits, 1);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no method 'Miss'"));
}
