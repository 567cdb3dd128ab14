// engine/random: the one shared, seedable generator of the process.
#pragma once

#include <cstdint>

namespace engine {

void RandomSeed(uint64_t seed);           // restart the shared sequence
int RandomRange(int min, int max);        // whole number in [min, max); min when max <= min
float RandomRange(float min, float max);  // float in [min, max], both ends included
float RandomValue();                      // float in [0, 1]

}  // namespace engine
