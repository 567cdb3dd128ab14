// The slice counter on screen: texts, knife marker and bar.
#include "run/GameManager.h"

using namespace engine;

void GameManager::SliceCounterUpdate() {
  if (k_Counter_Text_c) k_Counter_Text_c->text = std::to_string(Sliced_Current);
  if (k_Counter_Text_t) k_Counter_Text_t->text = std::to_string(Sliced_Total);
  // 0 / 0 on a course without sliceables: NaN, which skips the marker and empties the bar.
  slicedRatio = static_cast<float>(Sliced_Current) / static_cast<float>(Sliced_Total);
  if (slicedRatio < 1.1f && progressK_knive) {
    Vec3 p = progressK_knive->LocalPosition();
    progressK_knive->SetLocalPosition({p.x, Lerp(progressK_Range.x, progressK_Range.y, Clamp01(slicedRatio)), p.z});
  }
  if (progressK_bar) progressK_bar->SetFillAmount(slicedRatio);
}
