// Formation materials: an item may give the objects of its formation interior (cut-face) and
// exterior materials. Interior materials swing back and forth through their set, exterior ones
// cycle; the left and right objects of a row share one material; a name mark keeps an object
// from being coloured twice.
#include "run/GameManager.h"

#include "course/Vars.h"
#include "engine/log/log.h"
#include "engine/slicing/slicing.h"
#include "run/CourseText.h"

using namespace engine;
using course::Has;

namespace {
// Colouring replaces an object's name by mark plus material name, and a later exterior pass
// appends to it: "-pGenIn-Red" becomes "-pGenIn-Red-pGenEx-Blue". The marks must differ, since
// each is searched for on its own.
const char* const kInMark = "-pGenIn-";
const char* const kExMark = "-pGenEx-";

// Row partners of c: same world z exactly, another x, holding something of their own.
bool RowPartner(const Object* c, const Object* d, const char* mark) {
  // Objects at x -2 and 2 with z 40 are partners; one at z 40.001 is not, nor is one at the same
  // x.
  return d != c && d->Position().z == c->Position().z && d->Position().x != c->Position().x && d->ChildCount() > 0 &&
         !Has(d->Name(), mark);
}
}  // namespace

// Text that is no number gives -1. A negative number comes back unchanged, so callers test for >=
// 0 rather than for -1.
int GameManager::ParseIndex(const std::string& s) {
  auto v = ParseInt(s);
  return v ? *v : -1;
}

// Different_Color is only ever switched on here, and only on objects that carry both a Sliceable
// and a Vars.
void GameManager::SetSliceInsideMat(Object* o, const MaterialRef& m) {
  for (Sliceable* s : o->GetComponentsInChildren<Sliceable>()) {
    s->SetSliceMaterial(m);
    if (Interiormaterial_SplashColor)
      if (auto* vars = s->GetObject()->GetComponent<Vars>()) vars->Different_Color = true;
  }
}

void GameManager::SetOutsideMat(Object* o, const MaterialRef& m) {
  for (MeshRenderer* r : o->GetComponentsInChildren<MeshRenderer>()) r->SetSharedMaterial(m);
}

// Materials are found in two steps: si picks a text in Interior_Str, and its entries are indices
// into Interior_Mat. If that text is "4,7", the first row gets Interior_Mat[4] and the second
// Interior_Mat[7]. se does the same through Exterior_Str and Exterior_Mat.
void GameManager::FormationMaterials(Object* formation, Object* tmpl, int si, int se) {
  inMatList.clear();
  exMatList.clear();
  // The cursors are members, so they are reset here to start each formation at the first entry of
  // its lists.
  inMatIndex = 0;
  inMatStep = 1;
  exMatIndex = 0;
  const bool haveIn = si >= 0 && si < static_cast<int>(Interior_Str.size());
  const bool haveEx = se >= 0 && se < static_cast<int>(Exterior_Str.size());
  if (haveIn) {
    inMatList = course::Split(Interior_Str[static_cast<size_t>(si)], ",");
    LogInfo("inMat str: " + std::to_string(si));
  }
  if (haveEx) exMatList = course::Split(Exterior_Str[static_cast<size_t>(se)], ",");
  // Leaves before the wrapper below is made, so an item with no valid set keeps its hierarchy as
  // it was.
  if (!haveIn && !haveEx) return;

  // A single object is coloured as the only child of a wrapper standing in its place.
  if (formation->ChildCount() == 0) {
    // The loop below colours children, not the formation itself, hence the wrapper. It takes the
    // world position, rotation and scale first, while it has no parent, and only then goes between
    // the parent and the formation.
    Object* wrapper = CreateObject();
    wrapper->SetPosition(formation->Position());
    wrapper->SetRotation(formation->Rotation());
    wrapper->SetLocalScale(formation->LossyScale());
    wrapper->SetParent(formation->Parent());
    formation->SetParent(wrapper);
    formation = wrapper;
    tmpl = wrapper;
  }

  auto log = [&](const char* what, const Object* c, const Object* d) {
    LogInfo(std::string(what) + formation->Name() + " - " + tmpl->Name() + " - " + std::to_string(exMatIndex) + " : " +
            c->Name() + " " + d->Name() + " --zPos " + FormatVec3(c->Position()) + " -xPos " +
            FormatVec3(d->Position()));
  };

  for (int ci = 0; ci < formation->ChildCount(); ++ci) {
    Object* c = formation->Child(ci);

    // Cleared for each child, so that an entry without a material does not reuse the previous
    // child's.
    inMat = nullptr;
    if (!inMatList.empty()) {
      const int n = static_cast<int>(inMatList.size());
      // Turns at the ends without repeating the end entry: three entries run 0, 1, 2, then 3 is
      // out of range and becomes 1 with step -1, then 0, then -1 becomes 1 again. With a single
      // entry the turn gives -1 or 1, which the clamp brings back to 0.
      if (inMatIndex < 0 || inMatIndex > n - 1) {
        if (inMatStep >= 0) {
          inMatIndex = n - 2;
          inMatStep = -1;
        } else {
          inMatIndex = 1;
          inMatStep = 1;
        }
        inMatIndex = Clamp(inMatIndex, 0, n - 1);
      }
      const std::string& entry = inMatList[static_cast<size_t>(inMatIndex)];
      const int m = ParseIndex(entry);
      if (m >= 0 && m < static_cast<int>(Interior_Mat.size())) inMat = Interior_Mat[static_cast<size_t>(m)];
      LogInfo("matIntParse: " + FormatList(inMatList) + " |g2 child: " + std::to_string(ci));
      if (inMat)
        LogInfo("inMat set MAT " + std::to_string(inMatIndex) + " - " + std::to_string(m) + " : " + entry + " | " +
                inMat->name);
    }

    exMat = nullptr;
    if (haveEx) {
      // Exterior sets start over instead of turning back: three entries run 0, 1, 2, 0.
      if (exMatIndex >= static_cast<int>(exMatList.size())) exMatIndex = 0;
      const std::string& entry = exMatList[static_cast<size_t>(exMatIndex)];
      const int m = ParseIndex(entry);
      if (m >= 0 && m < static_cast<int>(Exterior_Mat.size())) exMat = Exterior_Mat[static_cast<size_t>(m)];
      if (exMat)
        LogInfo("exMat set MAT " + std::to_string(exMatIndex) + " - " + std::to_string(m) + " : " + entry + " | " +
                exMat->name);
    }

    if (si >= 0 && inMat && !Has(c->Name(), kInMark)) {
      SetSliceInsideMat(c, inMat);
      c->SetName(kInMark + inMat->name);
      // Moves once per row, not per object: the partners below take the same material and the
      // mark, so they are passed over on their own turn.
      inMatIndex += inMatStep;
      for (int di = 0; di < formation->ChildCount(); ++di) {
        Object* d = formation->Child(di);
        if (!RowPartner(c, d, kInMark)) continue;
        log("inMat set: ", c, d);
        SetSliceInsideMat(d, inMat);
        d->SetName(kInMark + inMat->name);
      }
    }

    if (se >= 0 && exMat && !Has(c->Name(), kExMark)) {
      SetOutsideMat(c, exMat);
      c->SetName((Has(c->Name(), kInMark) ? c->Name() : std::string()) + kExMark + exMat->name);
      exMatIndex += 1;
      for (int di = 0; di < formation->ChildCount(); ++di) {
        Object* d = formation->Child(di);
        if (!RowPartner(c, d, kExMark)) continue;
        log("exMat set: ", c, d);
        SetOutsideMat(d, exMat);
        // The interior mark has to survive the renaming. Without it the partner would count as
        // uncoloured on its own turn and take another interior material than the rest of its row.
        d->SetName((Has(d->Name(), kInMark) ? d->Name() : std::string()) + kExMark + exMat->name);
      }
    }
  }
}
