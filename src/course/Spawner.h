// Spawner: lays a fixed row of background panels along z once at start, under a new holder
// "BG_Parent", using its panel templates in turn and turning every second panel half round.
#pragma once

#include "engine/scene/scene.h"

#include <vector>

class Spawner final : public engine::ComponentOf<Spawner> {
 public:
  static constexpr const char* kTypeName = "Spawner";
  static constexpr int kMaxPanels = 1000;  // a background row longer than any course; more is bad content
  void Fields(engine::FieldVisitor& v) override;
  void Start() override;             // InitPanels

  std::vector<engine::Ref<engine::Object>> pBG_Pannels;  // panel templates, used in turn
  float PanelSpacing = 10;           // length of a panel per unit of its local z scale
  int PanelCount = 5;                // panels laid
  float PanelOffset = -10;           // z of the first panel

  const std::vector<engine::Ref<engine::Object>>& Panels() const { return panels; }
  engine::Object* Holder() const { return bgParent.Get(); }

 private:
  void InitPanels();
  void SpawnPanels();

  std::vector<engine::Ref<engine::Object>> panels;
  int panelIndex = 0;
  float nextZ = 0;
  int mirrorPhase = 0;               // 0 before the first panel, then 1 (turned) and 2 (straight)
  engine::Ref<engine::Object> bgParent;
};
