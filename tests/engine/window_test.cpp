// The event pump: mouse and touch fingers as the game's finger, keys, and the frame cap.
// Events are pushed into SDL's queue on the offscreen driver, as the OS would deliver them.
#include "engine/app/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

#include "engine/log/log.h"

using namespace engine;

namespace testsupport {
void KeepGlLibrariesLoaded();  // sanitizer_options.cpp
}

namespace {

class Pump : public ::testing::Test {
 protected:
  void SetUp() override {
    SetLogEcho(false);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::KeepGlLibrariesLoaded();
    std::string error;
    win_ = Window::Open({.width = 200, .height = 400, .offscreen = true, .resizable = false}, error);
    if (!win_) GTEST_SKIP() << "no window can be created here: " << error;
    win_->DrawableSize(w_, h_);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
  }
  void Frame() {
    in_.BeginFrame();
    win_->PumpEvents(in_);
  }
  static void Finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID touch = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    SDL_PushEvent(&e);
  }
  static void Button(Uint32 type, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    SDL_PushEvent(&e);
  }
  std::unique_ptr<Window> win_;
  InputState in_;
  int w_ = 0, h_ = 0;
};

TEST_F(Pump, TouchFingersAreTheFingerAndTheLastOneUpReleases) {
  Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f);
  Frame();
  EXPECT_EQ(in_.touches, 1);
  EXPECT_TRUE(in_.down[0] && in_.held[0]);
  EXPECT_NEAR(in_.mouse.x, 0.5f * w_, 1);
  EXPECT_NEAR(in_.mouse.y, 0.75f * h_, 1) << "origin at the bottom left";
  Finger(SDL_FINGERDOWN, 2, 0.1f, 0.1f);
  Finger(SDL_FINGERUP, 1, 0.5f, 0.25f);
  Frame();
  EXPECT_EQ(in_.touches, 1);
  EXPECT_TRUE(in_.held[0]);
  EXPECT_FALSE(in_.down[0] || in_.up[0]);
  Finger(SDL_FINGERUP, 2, 0.1f, 0.1f);
  Frame();
  EXPECT_EQ(in_.touches, 0);
  EXPECT_TRUE(in_.up[0]);
  EXPECT_FALSE(in_.held[0]);
}

TEST_F(Pump, MouseIsOneFingerAndSyntheticEventsDoNotCountTwice) {
  Button(SDL_MOUSEBUTTONDOWN, 50, 100);
  Frame();
  EXPECT_TRUE(in_.down[0] && in_.held[0]);
  EXPECT_NEAR(in_.mouse.x, 50.0f * w_ / 200, 1);
  EXPECT_NEAR(in_.mouse.y, h_ - 100.0f * h_ / 400, 1);
  // A mouse event SDL made from a touch, and a touch made from the mouse: both dropped.
  Button(SDL_MOUSEBUTTONUP, 50, 100, SDL_TOUCH_MOUSEID);
  Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID);
  Frame();
  EXPECT_TRUE(in_.held[0]);
  EXPECT_EQ(in_.touches, 0);
  Button(SDL_MOUSEBUTTONUP, 50, 100);
  Button(SDL_MOUSEBUTTONDOWN, 50, 100, 0, SDL_BUTTON_RIGHT);
  Frame();
  EXPECT_TRUE(in_.up[0]);
  EXPECT_TRUE(in_.down[1] && in_.held[1]);
}

// A click or tap shorter than a frame: the game reads whether the finger is down, so the press
// must be seen held for a frame, and the release comes the frame after.
TEST_F(Pump, AReleaseInThePressFrameWaitsForTheNextFrame) {
  struct Case {
    const char* name;
    std::function<void()> press, release;
  };
  const Case cases[] = {
      {"mouse", [] { Button(SDL_MOUSEBUTTONDOWN, 50, 100); }, [] { Button(SDL_MOUSEBUTTONUP, 50, 100); }},
      {"touch", [] { Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f); }, [] { Finger(SDL_FINGERUP, 1, 0.5f, 0.5f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.press();
    c.release();
    c.press();  // a double tap within one frame
    c.release();
    Frame();
    EXPECT_TRUE(in_.down[0] && in_.held[0]);
    EXPECT_FALSE(in_.up[0]);
    Frame();
    EXPECT_TRUE(in_.up[0] && in_.down[0]) << "the first release, then the second press";
    EXPECT_TRUE(in_.held[0]);
    Frame();
    EXPECT_TRUE(in_.up[0]);
    EXPECT_FALSE(in_.held[0] || in_.down[0]);
    EXPECT_EQ(in_.touches, 0);
    Frame();
    EXPECT_FALSE(in_.up[0] || in_.held[0]) << "nothing left over";
  }
  // A press held over frames releases in the frame of its release, as before; other events
  // behind a waiting release are not lost.
  Button(SDL_MOUSEBUTTONDOWN, 50, 100);
  Frame();
  Button(SDL_MOUSEBUTTONUP, 50, 100);
  Frame();
  EXPECT_TRUE(in_.up[0]);
  Button(SDL_MOUSEBUTTONDOWN, 50, 100);
  Button(SDL_MOUSEBUTTONUP, 50, 100);
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
  SDL_PushEvent(&k);
  Frame();
  EXPECT_FALSE(in_.keysDown.count(Key::Backspace));
  Frame();
  EXPECT_TRUE(in_.up[0]);
  EXPECT_TRUE(in_.keysDown.count(Key::Backspace));
}

TEST_F(Pump, KeysAndQuit) {
  SDL_Event k{};
  k.type = SDL_KEYDOWN;
  k.key.keysym.scancode = SDL_SCANCODE_BACKSPACE;
  SDL_PushEvent(&k);
  Frame();
  EXPECT_TRUE(in_.keysDown.count(Key::Backspace));
  k.type = SDL_KEYUP;
  SDL_PushEvent(&k);
  Frame();
  EXPECT_FALSE(in_.keysHeld.count(Key::Backspace));
  SDL_Event q{};
  q.type = SDL_QUIT;
  SDL_PushEvent(&q);
  in_.BeginFrame();
  EXPECT_FALSE(win_->PumpEvents(in_));
}

TEST(FrameLimiter, HoldsFramesToTheRate) {
  FrameLimiter limiter(30);
  limiter.Wait();
  auto t0 = std::chrono::steady_clock::now();
  float total = 0;
  for (int i = 0; i < 6; ++i) {
    float dt = limiter.Wait();
    EXPECT_GE(dt, 1.0f / 30 - 0.001f) << "frame " << i;
    total += dt;
  }
  double real = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_GE(real, 6.0 / 30 - 0.005);
  // A busy machine may oversleep, so only the sum's agreement with the wall clock is exact.
  EXPECT_NEAR(total, real, 0.01);
}

}  // namespace
