/*
 * Turns keyboard, mouse and panel input into camera movement, brush changes and paint strokes.
 * Start has to run first: it makes the swatch texture, takes over the camera's current angles and
 * looks for an atlas for the brush. After that Update and OnGUI meet in the brush and the option
 * flags, so what a button sets is used by the next stroke. Strokes reach PaintTarget as queued
 * splats, while the channel and colour shown in the panel are read back from it.
 */
#include "paint/PaintExample.h"

#include "engine/gui/gui.h"
#include "engine/input/input.h"
#include "engine/random/random.h"
#include "engine/scene/fields.h"
#include "engine/time/time.h"
#include "paint/PaintTarget.h"
#include "paint/Painters.h"

using namespace engine;

// The copy constructor copies only the pointer to the brush, so without a new Brush the original
// and the copy would change each other's channel and size. brush must not be null.
std::unique_ptr<Component> PaintExample::Clone() const {
  auto c = std::make_unique<PaintExample>(*this);
  c->brush = std::make_shared<Brush>(*brush);
  return c;
}

void PaintExample::Fields(FieldVisitor& v) {
  v.Field("splatTexture", splatTexture);
  brush->Fields(v);
  v.Field("RandomChannel", RandomChannel);
  v.Field("SingleShotClick", SingleShotClick);
  v.Field("ClearOnClick", ClearOnClick);
  v.Field("IndexBrush", IndexBrush);
  v.Field("cameraSensitivity", cameraSensitivity);
  v.Field("panSpeed", panSpeed);
  v.Field("climbSpeed", climbSpeed);
  v.Field("normalMoveSpeed", normalMoveSpeed);
  v.Field("slowMoveFactor", slowMoveFactor);
  v.Field("fastMoveFactor", fastMoveFactor);
}

void PaintExample::Start() {
  cursorSwatch = std::make_shared<Texture>();
  cursorSwatch->name = "cursorSwatch";
  cursorSwatch->mipmaps = false;
  cursorSwatch->clamp = true;
  cursorSwatch->Resize(1, 1);
  cursorSwatch->SetPixel(0, 0, {0, 0, 0, 1});
  cursorSwatch->Apply();
  // Euler angles read back lie in [0, 360): a camera tilted up by 10 degrees reads 350, which
  // would be clamped to looking straight down on the first turn. Take the pitch in (-180, 180].
  Vec3 e = GetObject()->EulerAngles();
  // e.x = 350 gives rotationY = 10 (up) and e.x = 30 gives -30 (down). The sign flips because
  // CameraControl applies the pitch about the negative X axis.
  rotationX = e.y;
  rotationY = -(e.x > 180 ? e.x - 360 : e.x);
  if (!splatTexture.empty() && !brush->splatTexture) brush->splatTexture = LoadSplatAtlas(splatTexture);
  if (!brush->splatTexture) {
    brush->splatTexture = LoadSplatAtlas(kSplatsResource);
    // Only the fallback atlas sets the grid; with an atlas of its own the brush keeps the grid it
    // has.
    brush->splatsX = 4;
    brush->splatsY = 4;
  }
}

void PaintExample::Update() {
  // The camera moves first, so the ray PaintCursor casts below starts from this frame's view.
  CameraControl();

  if (GetKeyDown(Key::Alpha1)) brush->splatChannel = 0;
  if (GetKeyDown(Key::Alpha2)) brush->splatChannel = 1;
  if (GetKeyDown(Key::Alpha5)) brush->splatChannel = 4;  // the empty mask: erases

  // Runs after the keys and so overrides them: with RandomChannel on, pressing 5 does not erase.
  if (RandomChannel) brush->splatChannel = RandomRange(0, 2);

  if (GetMouseButton(0)) {
    // mouseWasDown still holds the previous frame's state here. With SingleShotClick, a button
    // held for three frames paints in the first only.
    if (!SingleShotClick || !mouseWasDown) {
      if (ClearOnClick) PaintTarget::ClearAllPaint();
      PaintTarget::PaintCursor(brush);
      // The cell advances once per stroke, even when the cursor's ray hit nothing.
      if (IndexBrush) brush->splatIndex += 1;
    }
    mouseWasDown = true;
  } else {
    mouseWasDown = false;
  }
}

void PaintExample::CameraControl() {
  Object* o = GetObject();
  const float dt = DeltaTime();
  float wheel = GetAxis("Mouse ScrollWheel");
  // Not scaled by dt, unlike the movement below: a wheel value of 0.1 moves the camera 0.5 units
  // in any frame.
  if (wheel != 0) o->TranslateWorld(o->Forward() * 5.0f * wheel);
  if (GetMouseButton(2))
    o->Translate(Vec3(-GetAxis("Mouse X") * panSpeed * dt, -GetAxis("Mouse Y") * panSpeed * dt, 0));
  if (!GetMouseButton(1)) return;

  rotationX += GetAxis("Mouse X") * cameraSensitivity * dt;
  rotationY += GetAxis("Mouse Y") * cameraSensitivity * dt;
  rotationY = Clamp(rotationY, -90.0f, 90.0f);
  // The right factor applies first: pitch about X, then yaw about the upright Y axis. Rebuilding
  // the rotation from two angles keeps roll from building up.
  o->SetLocalRotation(AngleAxis(rotationX, Vec3(0, 1, 0)) * AngleAxis(rotationY, Vec3(-1, 0, 0)));

  float speed = normalMoveSpeed;
  if (GetKey(Key::LeftShift) || GetKey(Key::RightShift)) speed = normalMoveSpeed * fastMoveFactor;
  // Tested after Shift, so Ctrl wins when both are held: 10 * 0.25 = 2.5 units per second at the
  // defaults.
  if (GetKey(Key::LeftControl) || GetKey(Key::RightControl)) speed = normalMoveSpeed * slowMoveFactor;
  o->SetPosition(o->Position() + o->Forward() * speed * GetAxis("Vertical") * dt);
  o->SetPosition(o->Position() + o->Right() * speed * GetAxis("Horizontal") * dt);
  if (GetKey(Key::Q)) o->SetPosition(o->Position() + o->Up() * climbSpeed * dt);
  if (GetKey(Key::E)) o->SetPosition(o->Position() - o->Up() * climbSpeed * dt);
}

void PaintExample::OnGUI() {
  showGui = gui::Toggle(showGui);
  if (!showGui) return;
  gui::BeginVertical("box");

  gui::BeginHorizontal();
  if (gui::Button("Channel 0")) brush->splatChannel = 0;
  if (gui::Button("Channel 1")) brush->splatChannel = 1;
  if (gui::Button("Erase")) {
    brush->splatChannel = 4;
    // Left on, the random draw in Update would replace the erase channel on the next frame, and
    // ClearOnClick would wipe all paint instead of the spot under the cursor. The toggles below
    // then show the cleared flags.
    RandomChannel = false;
    ClearOnClick = false;
  }
  gui::EndHorizontal();

  gui::BeginHorizontal();
  RandomChannel = gui::Toggle(RandomChannel, "Random");
  SingleShotClick = gui::Toggle(SingleShotClick, "Single Click");
  ClearOnClick = gui::Toggle(ClearOnClick, "Clear on Click");
  IndexBrush = gui::Toggle(IndexBrush, "Index Brush");
  gui::EndHorizontal();

  gui::BeginHorizontal();
  gui::Label("Paint Size");
  brush->splatScale = gui::HorizontalSlider(brush->splatScale, 0.1f, 5.0f);
  gui::EndHorizontal();

  if (gui::Button("Clear ALL")) PaintTarget::ClearAllPaint();

  if (cursorSwatch) {
    // The swatch and the channel box each cast their own ray, but unchanged paint is read back
    // from the GPU at most once.
    cursorSwatch->SetPixel(0, 0, PaintTarget::CursorColor());
    cursorSwatch->Apply();
    gui::DrawTexture({0, gui::ScreenHeight() - 32, 32, 32}, cursorSwatch);
  }

  gui::Box("CURSOR CHANNEL:" + std::to_string(PaintTarget::CursorChannel()));

  showHelp = gui::Toggle(showHelp, "Show Help");
  if (showHelp) {
    gui::Label("Movement: (Hold Right Mouse Button)");
    gui::Label("W/S/A/D - Move Forward/Back/Left/Right");
    gui::Label("* SHIFT = FASTER / CTRL = SLOWER");
    gui::Label("Q/E - Move Up/Down");
    gui::Label("Scroll Wheel - Zoom");
    gui::Label("Paint: Left Mouse Button");
  }

  gui::EndVertical();
}
