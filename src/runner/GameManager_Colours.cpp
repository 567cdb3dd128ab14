// The characters' colour cycle: the next pair, blended in through the pair's mix.
#include "run/GameManager.h"

using namespace engine;

void GameManager::ColorsNext() {
  if (OndulateStep == 1) loopsFinished += 1;
  const int count = static_cast<int>(cm_1.size());
  if (count == 0) return;
  // The last entry of cm_1 is never reached: the cycle wraps at count - 2.
  cId = cId < count - 2 ? cId + 1 : 0;
  cId = Clamp(cId, 0, count - 1);
  const auto at = [](const std::vector<MaterialRef>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size()) ? list[static_cast<size_t>(i)] : nullptr;
  };
  MaterialRef mat1, mat2;
  if (ColorType == 1) {
    mat1 = at(cm_Rainbow, cId);
    mat2 = at(cm_Rainbow, cId < count - 2 ? cId + 1 : 0);
  } else {
    mat1 = at(cm_1, cId);
    mat2 = at(cm_2, cId);
  }
  // A list too short for this pair skips the change rather than blending toward nothing.
  if (!mat1 || !mat2) return;
  StopRoutine(colorsRoutine);
  colorsRoutine = StartRoutine(ColorsLerp(mat1, mat2));
}

// Phase 1 (t < 0.35) heads for the pair's mix; phase 2 starts from the mix itself.
Routine GameManager::ColorsLerp(MaterialRef mat1, MaterialRef mat2) {
  float t = 0;
  mixColor = Lerp(mat1->MainColor(), mat2->MainColor(), 0.5f);
  mixEmission = Lerp(mat1->GetColor("_EmissionColor"), mat2->GetColor("_EmissionColor"), 0.5f);
  auto opaque = [](Color c) {
    c.a = 1;
    return c;
  };
  if (Char1bMat) {
    body1FromColor = opaque(Char1bMat->MainColor());
    body1FromEmission = Char1bMat->GetColor("_EmissionColor");
  }
  if (Char2bMat) {
    body2FromColor = opaque(Char2bMat->MainColor());
    body2FromEmission = Char2bMat->GetColor("_EmissionColor");
  }
  while (t < 1) {
    t += DeltaTime() * ColorLerpSpeed;
    const std::pair<Material*, Material*> bodies[] = {{Char1bMat.get(), mat1.get()}, {Char2bMat.get(), mat2.get()}};
    const Color fromColor[] = {body1FromColor, body2FromColor};
    const Color fromEmission[] = {body1FromEmission, body2FromEmission};
    for (int i = 0; i < 2; ++i) {
      auto [body, to] = bodies[i];
      if (!body) continue;
      if (t < 0.35f) {
        const float u = 2 * t;
        body->SetMainColor(Lerp(fromColor[i], mixColor, u));
        body->SetColor("_EmissionColor", Lerp(fromEmission[i], mixEmission, u));
        body->SetFloat("_Glossiness", Lerp(body->GetFloat("_Glossiness"), 0.88f, u));
      } else {
        const float v = (t - 0.35f) * 2;
        body->SetMainColor(Lerp(mixColor, to->MainColor(), v));
        body->SetColor("_EmissionColor", Lerp(mixEmission, to->GetColor("_EmissionColor"), v));
      }
    }
    co_await WaitFrame{};
  }
}
