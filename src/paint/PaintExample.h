// PaintExample: the paint demo's controller, on the camera of a paint test scene.
//
// Each frame: the fly camera (wheel zooms along its forward, the middle button pans, the right
// button turns it and lets W/S/A/D or the arrows move it, Q/E climb and sink, Shift faster, Ctrl
// slower), then the channel keys 1, 2 and 5 (5 erases), the random channel, and painting under
// the cursor while the left button is held. Each GUI pass draws the panel: channel buttons,
// painting options, the brush size, "Clear ALL", the channel and the colour under the cursor, help.
// The left button paints whatever the panel does with the same click.
#pragma once

#include "engine/render/render.h"
#include "engine/scene/scene.h"
#include "paint/Brush.h"

#include <string>

class PaintExample final : public engine::ComponentOf<PaintExample> {
 public:
  static constexpr const char* kTypeName = "PaintExample";
  std::unique_ptr<engine::Component> Clone() const override;  // with a brush of its own
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;   // swatch, camera angles, the "splats" atlas when the brush has none
  void Update() override;  // CameraControl, channel keys, random channel, painting
  void OnGUI() override;   // the panel

  // ---- Settings ----
  BrushRef brush = std::make_shared<Brush>();
  std::string splatTexture;                 // atlas PNG for the brush; empty: the "splats" resource
  bool RandomChannel = false;               // channel drawn from [0, 2) every frame
  bool SingleShotClick = false;             // paint once per press instead of every held frame
  bool ClearOnClick = false;                // clear all paint before each paint
  bool IndexBrush = false;                  // step the brush's cell after each paint
  float cameraSensitivity = 360;            // degrees per mouse-axis unit per second
  float panSpeed = 50;
  float climbSpeed = 4;                     // units per second
  float normalMoveSpeed = 10;               // units per second
  float slowMoveFactor = 0.25f;             // while Ctrl is held
  float fastMoveFactor = 3;                 // while Shift is held

  // ---- State ----
  float rotationX = 0;                      // yaw, degrees
  float rotationY = 0;                      // pitch (positive looks up), kept in [-90, 90]
  bool mouseWasDown = false;
  bool showGui = true;
  bool showHelp = false;
  engine::TextureRef cursorSwatch;          // 1 x 1: the paint colour under the cursor

  void CameraControl();

  static constexpr const char* kSplatsResource = "textures/splats.png";  // the 4 x 4 atlas "splats"
};
