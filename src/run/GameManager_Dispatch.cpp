// Frame and fixed-step dispatch of the run controller.
#include "run/GameManager.h"

using namespace engine;

void GameManager::Update() {}

void GameManager::FixedUpdate() {}

void GameManager::LevelCompleteSet() { GameOver = 1; }
