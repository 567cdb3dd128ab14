#include "engine/physics/physics_system.h"
#include <gtest/gtest.h>
using namespace engine;
TEST(PhysicsSmoke, Builds) { Runtime rt; EXPECT_NE(PhysicsSystem::Current(), nullptr); }
