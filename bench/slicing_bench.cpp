// Cutting meshes: the split with its caps (SliceMesh) of a torus of about 500 and 5,000
// triangles through its middle, and the whole cut of a scene object (the split, the copy of the
// object for the second piece, fitted colliders and bodies).
#include "engine/app/runtime.h"
#include "engine/log/log.h"
#include "engine/slicing/slicing.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace engine;

// A torus of seg x tube quads (2 triangles each), shared vertices along its seams' interior.
MeshRef Torus(int seg, int tube) {
  auto m = std::make_shared<Mesh>();
  const float R = 0.5f, r = 0.2f, pi = 3.14159265f;
  for (int i = 0; i <= seg; ++i)
    for (int j = 0; j <= tube; ++j) {
      const float a = 2 * pi * i / seg, t = 2 * pi * j / tube;
      const Vec3 out(std::cos(a), std::sin(a), 0), n = out * std::cos(t) + Vec3(0, 0, std::sin(t));
      m->positions.push_back(out * R + n * r);
      m->normals.push_back(n);
      m->uv0.push_back({float(i) / seg, float(j) / tube});
    }
  for (int i = 0; i < seg; ++i)
    for (int j = 0; j < tube; ++j) {
      const uint32_t a = i * (tube + 1) + j, b = a + 1, c = a + tube + 1, d = c + 1;
      m->indices.insert(m->indices.end(), {a, b, d, a, d, c});
    }
  m->Finish();
  return m;
}

MeshRef MeshOfTriangles(int64_t triangles) {
  return triangles <= 500 ? Torus(25, 10) : Torus(100, 25);  // 500 and 5,000 triangles
}

void BM_SliceMesh(benchmark::State& state) {
  const MeshRef mesh = MeshOfTriangles(state.range(0));
  // Oblique through the ring: both arms are cut, so each cap has two loops.
  const SlicePlane plane{{0.05f, 0.02f, 0}, {1, 0.3f, 0.2f}};
  MeshSlice s;
  for (auto _ : state) {
    benchmark::DoNotOptimize(SliceMesh(*mesh, plane, 1, s));
    benchmark::ClobberMemory();
  }
  state.counters["triangles"] = static_cast<double>(mesh->indices.size() / 3);
  state.counters["piece_vertices"] = static_cast<double>(s.positive->VertexCount() + s.negative->VertexCount());
}
BENCHMARK(BM_SliceMesh)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The cut request on a scene object; a fresh object for each cut, made outside the timing.
void BM_SliceObject(benchmark::State& state) {
  SetLogEcho(false);
  Runtime rt;
  const MeshRef mesh = MeshOfTriangles(state.range(0));
  auto cap = std::make_shared<Material>();
  int slice = 1;
  for (auto _ : state) {
    state.PauseTiming();
    Object* o = CreateObject("sliceable");
    o->AddComponent<MeshRenderer>()->SetMesh(mesh);
    o->AddComponent<BoxCollider>();
    o->AddComponent<Sliceable>()->SetSliceMaterial(cap);
    state.ResumeTiming();
    SliceResult r = o->GetComponent<Sliceable>()->Slice({{0.05f, 0.02f, 0}, {1, 0.3f, 0.2f}}, slice++);
    benchmark::DoNotOptimize(r.negative);
    state.PauseTiming();
    Destroy(r.positive);
    Destroy(r.negative);
    rt.Frame(1.0f / 30);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_SliceObject)->Arg(500)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
