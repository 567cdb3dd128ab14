// Reaches the run controller's private check step (GameManager befriends RunnerProbe).
#pragma once

#include "run/GameManager.h"

struct RunnerProbe {
  GameManager& gm;
  void ObstacleCheck() { gm.ObstacleCheck(); }
};
