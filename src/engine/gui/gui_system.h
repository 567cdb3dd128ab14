// engine/gui: the GUI as a runtime system (engine-internal; game code uses gui.h).
//
// The app adds one after its RenderSystem. Each GUI pass is one ImGui frame fed from the
// runtime's InputState (so scripted input drives it exactly as the mouse does); the last pass's
// draw data is drawn by the GL device after the scene, as the render system's overlay. With
// draw = false (or on the null device) the widgets work and nothing is drawn.
#pragma once

#include "engine/app/runtime.h"

#include <memory>

namespace engine {

struct GuiSystemDesc {
  bool draw = true;  // draw through the GL device (needs a current GL 3.3 context)
};

class GuiSystem final : public System {
 public:
  explicit GuiSystem(GuiSystemDesc desc = {});
  ~GuiSystem() override;
  GuiSystem(const GuiSystem&) = delete;
  GuiSystem& operator=(const GuiSystem&) = delete;

  void BeginGuiPass(int pass, int passes) override;  // an ImGui frame begins
  void EndGuiPass(int pass, int passes) override;    // it ends; the last one is kept for drawing
  static GuiSystem* Current();                       // the current runtime's, or null

  int Pass() const { return pass_; }                 // -1 outside a pass
  bool Drawing() const;                              // the GL backend is up
  int LastVertexCount() const;                       // vertices of the last pass's draw data (tests)

  struct State;  // ImGui context, layout stack (gui.cpp)
  State& GetState() { return *state_; }

 private:
  std::shared_ptr<State> state_;
  int pass_ = -1;
};

}  // namespace engine
