// [SECTION] index: state, the system (passes, input, drawing), layout, widgets.
#include "engine/gui/gui.h"

#include "engine/gui/gui_system.h"
#include "engine/log/log.h"
#include "engine/render/render_system.h"

#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace engine {

// ---- [SECTION] State -------------------------------------------------------------------------
struct GuiSystem::State {
  // Every ImGui call acts on the current context, so code here makes this one current before using
  // it.
  ImGuiContext* context = nullptr;
  bool gl = false;            // the OpenGL3 backend is initialised
  bool frameOpen = false;     // between NewFrame and EndFrame/Render
  bool drawDataReady = false; // the last pass was rendered and not yet replaced
  int widgetId = 0;           // per pass: widgets are told apart by their order
  int vertexCount = 0;
  struct Layout {
    bool horizontal = false;
    // Counts widgets and nested groups alike; a row uses it to tell its first item from the later
    // ones.
    int items = 0;
    bool box = false;         // a box behind it (drawn through the split channel 0)
    // Screen position of the box's top-left corner, set only when box is true.
    ImVec2 start{0, 0};
  };
  std::vector<Layout> stack;
  int boxDepth = 0;           // nested boxes share the window's one channel splitter
  bool warnedUnbalanced = false;
};

namespace {
constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                                         ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoBringToFrontOnFocus |
                                         ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav;

Vec2 DisplaySize() {
  if (RenderSystem* rs = CurrentRenderSystem()) return Vec2(rs->Width(), rs->Height());
  return Camera::screenSize;
}

// Draws the last finished pass as the renderer's overlay. The callback holds only a weak pointer,
// so it does nothing once the GuiSystem has released its state.
void Render(const std::weak_ptr<GuiSystem::State>& weak) {
  auto s = weak.lock();
  if (!s || !s->gl || !s->drawDataReady) return;
  ImGui::SetCurrentContext(s->context);
  if (ImDrawData* d = ImGui::GetDrawData()) ImGui_ImplOpenGL3_RenderDrawData(d);
}
}  // namespace

// ---- [SECTION] The system --------------------------------------------------------------------
GuiSystem::GuiSystem(GuiSystemDesc desc) : state_(std::make_shared<State>()) {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  state_->context = ImGui::CreateContext();
  ImGui::SetCurrentContext(state_->context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;  // nothing is stored
  io.LogFilename = nullptr;
  ImGui::StyleColorsDark();
  RenderSystem* rs = CurrentRenderSystem();
  if (desc.draw && rs && !rs->Device().IsNull()) {
    if (ImGui_ImplOpenGL3_Init("#version 330 core")) {
      state_->gl = true;
      std::weak_ptr<State> weak = state_;
      rs->SetOverlay([weak](int, int) { Render(weak); });
    } else {
      LogWarning("GUI: the OpenGL 3 backend cannot start; the GUI works but is not drawn");
    }
  }
  if (!state_->gl) {
    // Without a renderer the font atlas is still needed to lay text out.
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    // Asking for the pixels builds the atlas, without which ImGui::NewFrame asserts; the pixels
    // themselves are not used.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    io.Fonts->SetTexID(nullptr);
  }
  // Puts back the context that was current before, so creating a second GUI system does not
  // redirect ImGui calls meant for the first.
  ImGui::SetCurrentContext(previous ? previous : state_->context);
}

// The order matters: an open frame is ended first, then the backend shuts down while its context
// still exists, and the context goes last.
GuiSystem::~GuiSystem() {
  ImGui::SetCurrentContext(state_->context);
  if (state_->frameOpen) ImGui::EndFrame();
  if (state_->gl) ImGui_ImplOpenGL3_Shutdown();
  ImGui::DestroyContext(state_->context);
  state_->gl = false;
  state_->drawDataReady = false;
}

GuiSystem* GuiSystem::Current() { return HasRuntime() ? CurrentRuntime().GetSystem<GuiSystem>() : nullptr; }
bool GuiSystem::Drawing() const { return state_->gl; }
int GuiSystem::LastVertexCount() const { return state_->vertexCount; }

void GuiSystem::BeginGuiPass(int pass, int passes) {
  State& s = *state_;
  ImGui::SetCurrentContext(s.context);
  ImGuiIO& io = ImGui::GetIO();
  const Vec2 size = DisplaySize();
  // A minimised or not yet sized display still gives ImGui at least 1 by 1.
  io.DisplaySize = ImVec2(std::max(1.0f, size.x), std::max(1.0f, size.y));
  io.DisplayFramebufferScale = ImVec2(1, 1);
  const InputState& in = CurrentRuntime().input;
  // The frame's time goes to the first pass; the others only need a positive step.
  io.DeltaTime = pass == 0 ? std::max(CurrentRuntime().clock.unscaledDelta, 1e-4f) : 1e-5f;
  // The input's mouse y runs from the bottom and ImGui's from the top: at height 600, a mouse y of
  // 590 becomes 10.
  io.MousePos = ImVec2(in.mouse.x, io.DisplaySize.y - in.mouse.y);
  for (int b = 0; b < 3; ++b) {
    // A press and a release in one frame become two passes, so the click is not lost.
    bool both = in.down[b] && in.up[b] && passes > 1;
    // After press then release, held is false: pass 0 sees the button down and later passes see it
    // up, which is a click. After release then press, held is true, and the order is up, then
    // down.
    io.MouseDown[b] = both ? (pass == 0 ? !in.held[b] : in.held[b]) : in.held[b];
  }
  io.MouseWheel = pass == 0 ? in.scroll * 10 : 0;  // the scroll axis is a tenth of a notch
  if (s.gl) ImGui_ImplOpenGL3_NewFrame();
  ImGui::NewFrame();
  s.frameOpen = true;
  // NewFrame invalidates the previous draw data, so Render must skip it until the last pass has
  // been rendered.
  s.drawDataReady = false;
  // Restarting at 0 in each pass gives the same widget the same id, as long as the passes issue
  // the same widgets in the same order.
  s.widgetId = 0;
  s.stack.clear();
  s.boxDepth = 0;
  ImGui::SetNextWindowPos(ImVec2(0, 0));
  ImGui::Begin("##gui", nullptr, kPanelFlags);
  pass_ = pass;
}

// Closes the pass. With passes = 2, pass 0 only ends its frame, keeping its effect on widget
// state, and pass 1 produces the draw data.
void GuiSystem::EndGuiPass(int pass, int passes) {
  State& s = *state_;
  ImGui::SetCurrentContext(s.context);
  // Must run before pass_ is reset: the End calls pop the stack through Now(), which returns null
  // outside a pass, and the loop ends only when the stack is empty.
  if (!s.stack.empty()) {
    if (!s.warnedUnbalanced)
      LogError("GUI: a BeginVertical or BeginHorizontal has no matching End call; closed at the end of the pass");
    s.warnedUnbalanced = true;
    while (!s.stack.empty()) s.stack.back().horizontal ? gui::EndHorizontal() : gui::EndVertical();
  }
  ImGui::End();
  if (pass == passes - 1) {
    ImGui::Render();
    s.drawDataReady = true;
    ImDrawData* d = ImGui::GetDrawData();
    s.vertexCount = d ? d->TotalVtxCount : 0;
  } else {
    ImGui::EndFrame();
  }
  s.frameOpen = false;
  pass_ = -1;
}

namespace gui {
namespace {
// The state of the pass running now, or null (no GUI system, or outside a pass).
GuiSystem::State* Now() {
  GuiSystem* g = GuiSystem::Current();
  if (!g || g->Pass() < 0) return nullptr;
  ImGui::SetCurrentContext(g->GetState().context);
  return &g->GetState();
}

// Side by side in a row, one under the other in a column.
void Place(GuiSystem::State& s) {
  // At the top level the window already stacks items downwards, so nothing needs doing.
  if (s.stack.empty()) return;
  auto& l = s.stack.back();
  // The first item starts the row; SameLine before it would attach it to whatever came before the
  // group.
  if (l.horizontal && l.items > 0) ImGui::SameLine();
  ++l.items;
}

// A string_view need not end in a zero byte, which the ImGui calls below rely on, hence the copy.
std::string Text(std::string_view t) { return std::string(t); }
}  // namespace

// ---- [SECTION] Layout ------------------------------------------------------------------------
void BeginVertical(std::string_view style) {
  GuiSystem::State* s = Now();
  if (!s) return;
  // Runs before the push, so the whole column counts as one item of the enclosing layout.
  Place(*s);
  GuiSystem::State::Layout l;
  // A draw list's channel split cannot be nested, so a box inside a box becomes a plain column.
  l.box = style == "box" && s->boxDepth == 0;
  ImGui::BeginGroup();
  if (l.box) {
    ++s->boxDepth;
    // The background's size is known only at the end, yet it must lie behind the content. Content
    // therefore goes to channel 1, and EndVertical fills channel 0, which is drawn first after the
    // merge.
    ImGui::GetWindowDrawList()->ChannelsSplit(2);
    ImGui::GetWindowDrawList()->ChannelsSetCurrent(1);
    l.start = ImGui::GetCursorScreenPos();
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    ImGui::SetCursorScreenPos(ImVec2(l.start.x + pad.x, l.start.y + pad.y));
    // This inner group measures the content alone; the outer one will also take in the padding.
    ImGui::BeginGroup();
  }
  s->stack.push_back(l);
}

void EndVertical() {
  GuiSystem::State* s = Now();
  // A mismatched call leaves the stack alone, so the layout that is open stays open for its own
  // End call.
  if (!s || s->stack.empty() || s->stack.back().horizontal) {
    if (s) LogError("GUI: EndVertical without a matching BeginVertical");
    return;
  }
  GuiSystem::State::Layout l = s->stack.back();
  s->stack.pop_back();
  if (l.box) {
    ImGui::EndGroup();
    const ImVec2 pad = ImGui::GetStyle().WindowPadding;
    ImVec2 max = ImGui::GetItemRectMax();
    max = ImVec2(max.x + pad.x, max.y + pad.y);
    // The dummy makes the outer group cover the right and bottom padding. With start (10,10),
    // padding 8 and content ending at (110,50), max is (118,58); a 108 by 8 dummy at (10,50) ends
    // exactly there.
    ImGui::SetCursorScreenPos(ImVec2(l.start.x, max.y - pad.y));
    ImGui::Dummy(ImVec2(max.x - l.start.x, pad.y));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->ChannelsSetCurrent(0);
    const float r = ImGui::GetStyle().FrameRounding + 3;
    dl->AddRectFilled(l.start, max, ImGui::GetColorU32(ImGuiCol_WindowBg, 0.85f), r);
    dl->AddRect(l.start, max, ImGui::GetColorU32(ImGuiCol_Border), r);
    dl->ChannelsMerge();
    --s->boxDepth;
  }
  ImGui::EndGroup();
}

void BeginHorizontal() {
  GuiSystem::State* s = Now();
  if (!s) return;
  Place(*s);
  ImGui::BeginGroup();
  s->stack.push_back({.horizontal = true});
}

void EndHorizontal() {
  GuiSystem::State* s = Now();
  if (!s || s->stack.empty() || !s->stack.back().horizontal) {
    if (s) LogError("GUI: EndHorizontal without a matching BeginHorizontal");
    return;
  }
  s->stack.pop_back();
  ImGui::EndGroup();
}

// ---- [SECTION] Widgets -----------------------------------------------------------------------
bool Button(std::string_view label) {
  GuiSystem::State* s = Now();
  if (!s) return false;
  Place(*s);
  // The id comes from call order, so equal labels do not clash. A widget that appears or vanishes
  // earlier in the pass shifts the ids after it, and a press in progress can lose its widget.
  ImGui::PushID(s->widgetId++);
  bool clicked = ImGui::Button(Text(label).c_str());
  ImGui::PopID();
  return clicked;
}

bool Toggle(bool value, std::string_view label) {
  GuiSystem::State* s = Now();
  if (!s) return value;
  Place(*s);
  ImGui::PushID(s->widgetId++);
  bool v = value;
  // ImGui hides text after "##", so an unlabelled toggle still has a non-empty id string.
  ImGui::Checkbox(label.empty() ? "##toggle" : Text(label).c_str(), &v);
  ImGui::PopID();
  return v;
}

float HorizontalSlider(float value, float min, float max) {
  GuiSystem::State* s = Now();
  if (!s) return value;
  Place(*s);
  ImGui::PushID(s->widgetId++);
  float v = value;
  ImGui::SetNextItemWidth(160);
  ImGui::SliderFloat("##slider", &v, min, max, "%.2f");
  ImGui::PopID();
  // ImGui lets a typed value leave the range, so the result is clamped; an incoming 12 in a range
  // of 0 to 10 also returns 10. A reversed range is returned unclamped.
  return min <= max ? Clamp(v, min, max) : v;
}

void Label(std::string_view text) {
  GuiSystem::State* s = Now();
  if (!s) return;
  Place(*s);
  std::string t = Text(text);
  // Unformatted, so a percent sign in the text is printed as it is.
  ImGui::TextUnformatted(t.c_str());
}

void Box(std::string_view text) {
  GuiSystem::State* s = Now();
  if (!s) return;
  Place(*s);
  std::string t = Text(text);
  const ImVec2 pad = ImGui::GetStyle().FramePadding;
  const ImVec2 ts = ImGui::CalcTextSize(t.c_str());
  const ImVec2 pos = ImGui::GetCursorScreenPos();
  // Text of 40 by 13 with padding (4,3) gives a box of 56 by 19, with the text inset by 8 and 3.
  const ImVec2 size(ts.x + pad.x * 4, ts.y + pad.y * 2);
  ImDrawList* dl = ImGui::GetWindowDrawList();
  dl->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), ImGui::GetColorU32(ImGuiCol_FrameBg),
                    ImGui::GetStyle().FrameRounding + 2);
  dl->AddText(ImVec2(pos.x + pad.x * 2, pos.y + pad.y), ImGui::GetColorU32(ImGuiCol_Text), t.c_str());
  // Draw list calls take up no layout space; the dummy reserves it so the next item does not
  // overlap.
  ImGui::Dummy(size);
}

// Draws at absolute display coordinates on the foreground list, above the widgets, and does not
// call Place, so the layout is unaffected.
void DrawTexture(const Rect& r, const TextureRef& t) {
  GuiSystem::State* s = Now();
  if (!s || !t || !s->gl) return;
  RenderSystem* rs = CurrentRenderSystem();
  if (!rs) return;
  auto id = static_cast<uintptr_t>(rs->Device().NativeTexture(t));
  if (!id) return;
  // Texture rows run from the bottom; GUI rectangles from the top.
  ImGui::GetForegroundDrawList()->AddImage(reinterpret_cast<ImTextureID>(id), ImVec2(r.x, r.y),
                                           ImVec2(r.x + r.width, r.y + r.height), ImVec2(0, 1), ImVec2(1, 0));
}

// ---- [SECTION] State -------------------------------------------------------------------------
bool Available() { return GuiSystem::Current() != nullptr; }
// Returns -1 without a GUI system, the same value EndGuiPass leaves behind between passes.
int Pass() {
  GuiSystem* g = GuiSystem::Current();
  return g ? g->Pass() : -1;
}
float ScreenHeight() { return DisplaySize().y; }

}  // namespace gui
}  // namespace engine
