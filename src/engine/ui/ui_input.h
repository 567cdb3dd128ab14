// engine/ui: pointer clicks on buttons (a System fed by the runtime's InputState).
//
// A click is a pointer-down and a pointer-up over the same button. The pointer is hit-tested
// against the rectangles of UI elements on active objects under active root canvases, in draw
// order: the top-most hit (the last sibling, the last canvas) wins. Hit targets are images with
// raycastTarget, texts with raycastTarget and buttons' own rectangles; the button clicked is the
// nearest Button on the hit object or its ancestors. Buttons on inactive panels cannot be clicked.
#pragma once

#include "engine/app/runtime.h"
#include "engine/ui/ui.h"

namespace engine {

class UiInputSystem final : public System {
 public:
  void PostUpdate(float dt) override;  // after Update: dispatches this frame's click
  void SceneUnloaded() override { pressed_ = nullptr; }
  // The button under a screen pixel (origin bottom left), or null; screen is the screen size.
  static Button* ButtonAt(const Scene& scene, Vec2 pixel, Vec2 screen);
  Button* Pressed() const { return pressed_.Get(); }  // held down since the pointer went down

 private:
  Ref<Button> pressed_;
};

}  // namespace engine
