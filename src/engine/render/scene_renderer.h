// engine/render: builds each frame's draw lists from the scene and submits them to a device.
// Engine-internal; the app reaches it through RenderSystem (render_system.h).
//
// [SECTION] Order of a frame's drawing
//   1. cameras (enabled, on active objects) by depth, lower first; the UI canvases are drawn
//      after the cameras whose depth is below Canvas::depth and before the others
//   2. per camera: the active, enabled renderers on its culling mask that touch its frustum;
//      one item per submesh (a null material slot is skipped), sorted by render queue, then:
//      - queues below kTransparentQueue (2500): identical (material, mesh, submesh) items are
//        drawn as one instanced draw; those batches go front to back by their nearest item
//      - queues from 2500: back to front, item by item; neighbours that share material, mesh
//        and submesh still merge into one draw
//      trails, particle systems and 3-D texts are items of their material's queue (3000 by
//      default), built on the CPU as world-space triangles
//   3. the canvas: hierarchy order (later siblings on top), in canvas units mapped to the
//      screen by CanvasScreenMapping (ui.h)
#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/render/device.h"
#include "engine/scene/scene.h"

namespace engine {

class Camera;
class Canvas;
class CommandList;

// Runs a command list on the device now; DrawRenderer commands see the scene through view/proj.
void ExecuteCommandList(RenderDevice& device, const CommandList& list, const Mat4& view, const Mat4& proj);

struct FrameReport {
  int cameras = 0;
  int items = 0;      // submesh/trail/particle/text items before batching
  int drawCalls = 0;  // as counted by the device
  int uiQuads = 0;
  double buildMs = 0;   // CPU time: walking the scene and sorting
  double submitMs = 0;  // CPU time: handing the draws to the device
};

class SceneRenderer {
 public:
  explicit SceneRenderer(RenderDevice& device);
  ~SceneRenderer();
  void Render(const Scene& scene, int width, int height, float time);                        // one whole frame
  void RenderCamera(const Scene& scene, Camera& camera, int width, int height, float time);  // by hand, now
  const FrameReport& LastFrame() const { return report_; }
  RenderDevice& Device() { return device_; }

 private:
  struct Impl;
  void Submit();  // the built passes, to the device
  RenderDevice& device_;
  std::unique_ptr<Impl> impl_;
  FrameReport report_;
};

}  // namespace engine
