/*
 * Lays a row of panels along z under a holder created at start, cycling through the templates and
 * turning every other panel round. Each position is worked out from the panel laid before it, so
 * the order of the steps in the loop matters.
 */
#include "course/Spawner.h"

#include "engine/log/log.h"

using namespace engine;

void Spawner::Fields(FieldVisitor& v) {
  v.Field("pBG_Pannels", pBG_Pannels);
  v.Field("PanelSpacing", PanelSpacing);
  v.Field("PanelCount", PanelCount);
  v.Field("PanelOffset", PanelOffset);
}

void Spawner::Start() { InitPanels(); }

void Spawner::InitPanels() {
  Object* holder = CreateObject("BG_Parent");
  holder->SetParent(GetObject(), true);
  bgParent = holder;
  SpawnPanels();
}

void Spawner::SpawnPanels() {
  // A PanelCount of 0 with no templates is accepted and lays nothing.
  if (PanelCount > 0 && pBG_Pannels.empty()) {
    LogError("Spawner on " + GetObject()->Name() + ": no panel templates in pBG_Pannels");
    return;
  }
  if (PanelCount > kMaxPanels) {
    LogWarning("Spawner on " + GetObject()->Name() + ": PanelCount " + std::to_string(PanelCount) + " is more than " +
               std::to_string(kMaxPanels) + "; laying " + std::to_string(kMaxPanels));
    PanelCount = kMaxPanels;
  }
  const int templates = static_cast<int>(pBG_Pannels.size());
  while (static_cast<int>(panels.size()) < PanelCount) {
    panelIndex = panelIndex < templates - 1 ? panelIndex + 1 : 0;
    const Object* tmpl = pBG_Pannels[static_cast<size_t>(panelIndex)].Get();
    if (!tmpl) {
      LogError("Spawner on " + GetObject()->Name() + ": pBG_Pannels[" + std::to_string(panelIndex) + "] is empty");
      // An empty template entry ends the laying; the panels already placed stay.
      return;
    }
    if (panels.empty()) {
      nextZ = PanelOffset;
    } else {
      const Object* last = panels.back().Get();
      nextZ = last->Position().z + PanelSpacing * last->LocalScale().z;
    }
    // A turned panel is pushed one length further and the next one pulled back, so the two share a
    // z. With spacing 10, scale 1 and the last panel at 0, the turned one goes to 20, the next to
    // 20 + 10 - 10 = 20, and the following turned one to 40.
    if (mirrorPhase == 1) nextZ += PanelSpacing * tmpl->LocalScale().z;
    if (mirrorPhase == 2) nextZ -= PanelSpacing * panels.back()->LocalScale().z;
    const Quat turn = mirrorPhase == 1 ? Euler(0, 180, 0) : Quat(1, 0, 0, 0);
    panels.emplace_back(Instantiate(tmpl, {0, 0, nextZ}, turn, bgParent.Get()));
    mirrorPhase = mirrorPhase == 1 ? 2 : 1;
  }
}
