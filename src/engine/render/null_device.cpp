// The null device: counts what it is asked to draw and draws nothing (headless runs).
#include "engine/render/device.h"

namespace engine {
namespace {

class NullDevice final : public RenderDevice {
 public:
  const char* Name() const override { return "null"; }
  bool IsNull() const override { return true; }
  void BeginFrame(int width, int height) override {
    // The counters restart with each frame, so read them before the next BeginFrame().
    stats_ = {};
    width_ = width;
    height_ = height;
  }
  void SetInstances(const std::vector<Mat4>&) override {}
  void SetDynamicVertices(const std::vector<DynamicVertex>&) override {}
  void BeginPass(const PassDesc&) override { ++stats_.passes; }
  void Draw(const MeshDraw& d) override {
    ++stats_.drawCalls;
    // One call can draw many copies: a draw of 50 instances adds 1 to drawCalls and 50 to
    // instances.
    stats_.instances += d.instanceCount;
  }
  void Draw(const DynamicDraw& d) override {
    ++stats_.drawCalls;
    // Three vertices make a triangle, so 12 vertices add 4.
    stats_.triangles += d.vertexCount / 3;
  }
  void EndFrame() override {}
  // Leaves all three outputs untouched, so a caller must check the result before using them.
  bool ReadPixels(std::vector<uint8_t>&, int&, int&) override { return false; }

 private:
  int width_ = 0, height_ = 0;
};

}  // namespace

std::unique_ptr<RenderDevice> MakeNullDevice() { return std::make_unique<NullDevice>(); }

}  // namespace engine
