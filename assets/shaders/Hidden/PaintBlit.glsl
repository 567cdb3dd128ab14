// Hidden/PaintBlit: the paint target's full-texture passes (u_Pass).
//   pass 0  stamps a batch of up to 10 splats onto the previous paint (_LastSplatTex). Each texel's
//           world position (_WorldPosTex) goes into splat space by _SplatMatrix[k]; inside the unit
//           box around the splat it is projected along the axis nearest the surface normal (from
//           _WorldTangentTex and _WorldBinormalTex), the atlas (_MainTex) is read in the cell
//           _SplatScaleBias[k], and the paint moves toward _SplatChannelMask[k] by the atlas's
//           coverage (alpha x its brightest colour). An all-zero mask therefore erases.
//   pass 2  fills each empty texel of a position texture (_MainTex, alpha 0) with the mean of its
//           covered neighbours, so paint reaches a little past the edges of each UV chart.
// _SplatTexSize = (side, side, 0, 0) of the target.
#ifdef VERTEX
layout(location = 0) in vec3 a_Position;
layout(location = 2) in vec2 a_Uv0;
out vec2 v_Uv;
void main() {
  v_Uv = a_Uv0;
  gl_Position = vec4(a_Position.xy, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
in vec2 v_Uv;
out vec4 o_Color;
uniform int u_Pass;
uniform sampler2D _MainTex;
uniform sampler2D _LastSplatTex;
uniform sampler2D _WorldPosTex;
uniform sampler2D _WorldTangentTex;
uniform sampler2D _WorldBinormalTex;
uniform vec4 _SplatTexSize;
uniform mat4 _SplatMatrix[10];
uniform vec4 _SplatScaleBias[10];
uniform vec4 _SplatChannelMask[10];
uniform int _TotalSplats;

vec4 StampSplats() {
  vec4 paint = texture(_LastSplatTex, v_Uv);
  vec4 world = texture(_WorldPosTex, v_Uv);
  if (world.a < 0.5) return paint;  // no surface under this texel
  vec3 n = vec3(0.0);
  bool haveNormal = false;
  for (int k = 0; k < 10; ++k) {
    if (k >= _TotalSplats) break;
    vec3 p = (_SplatMatrix[k] * vec4(world.xyz, 1.0)).xyz;
    if (dot(p, p) > 0.75) continue;  // outside the box's corners: most texels stop here
    if (!haveNormal) {  // read the facing only where some splat may land
      vec3 t = texture(_WorldTangentTex, v_Uv).xyz * 2.0 - 1.0;
      vec3 b = texture(_WorldBinormalTex, v_Uv).xyz * 2.0 - 1.0;
      n = cross(t, b);
      haveNormal = true;
    }
    vec3 a = abs(mat3(_SplatMatrix[k]) * n);
    vec3 q = a.x >= a.y && a.x >= a.z ? p.zyx : (a.y >= a.z ? p.xzy : p.xyz);  // (u, v, depth)
    if (any(greaterThan(abs(q), vec3(0.5)))) continue;
    vec2 cell = (q.xy + 0.5) * _SplatScaleBias[k].xy + _SplatScaleBias[k].zw;
    vec4 shape = texture(_MainTex, cell);
    float cover = clamp(shape.a * max(max(shape.r, shape.g), shape.b), 0.0, 1.0);
    paint = mix(paint, _SplatChannelMask[k], cover);
  }
  return paint;
}

vec4 FillEmptyTexels() {
  vec4 c = texture(_MainTex, v_Uv);
  if (c.a > 0.5) return c;
  vec2 px = 1.0 / max(_SplatTexSize.xy, vec2(1.0));
  vec3 sum = vec3(0.0);
  float count = 0.0;
  for (int y = -1; y <= 1; ++y)
    for (int x = -1; x <= 1; ++x) {
      vec4 s = texture(_MainTex, v_Uv + vec2(float(x), float(y)) * px);
      if (s.a > 0.5) {
        sum += s.xyz;
        count += 1.0;
      }
    }
  return count > 0.0 ? vec4(sum / count, 1.0) : c;
}

void main() {
  if (u_Pass == 0) o_Color = StampSplats();
  else if (u_Pass == 2) o_Color = FillEmptyTexels();
  else o_Color = texture(_MainTex, v_Uv);  // pass 1: a plain copy
}
#endif
