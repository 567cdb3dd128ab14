// Paint/Splat: the lit look of "Standard" (_Color x _MainTex, soft light, _EmissionColor) with the
// target's paint over it: channel r of _SplatTex (read in the second UV set, the paint layout) in
// _SplatColor1, channel g in _SplatColor2. The paint shows once the target has made its textures
// (_SplatTexSize then holds their side); before that the object shows its own colour only.
// Properties: _Color, _MainTex (+ _MainTex_ST), _EmissionColor, _SplatColor1, _SplatColor2,
// _SplatTex, _SplatTexSize; the target also sets _WorldPosTex, _WorldTangentTex, _WorldBinormalTex.
#ifdef VERTEX
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_Uv0;
layout(location = 3) in vec2 a_Uv1;
layout(location = 6) in mat4 a_Model;
uniform mat4 u_ViewProj;
uniform vec4 _MainTex_ST;
out vec3 v_Normal;
out vec2 v_Uv;
out vec2 v_PaintUv;
void main() {
  vec4 world = a_Model * vec4(a_Position, 1.0);
  mat3 m = mat3(a_Model);
  vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
  v_Normal = m * (a_Normal / max(s2, vec3(1e-8)));
  v_Uv = a_Uv0 * _MainTex_ST.xy + _MainTex_ST.zw;
  v_PaintUv = a_Uv1;
  gl_Position = u_ViewProj * world;
}
#endif

#ifdef FRAGMENT
in vec3 v_Normal;
in vec2 v_Uv;
in vec2 v_PaintUv;
out vec4 o_Color;
uniform vec3 u_LightDir;
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform vec4 _EmissionColor;
uniform sampler2D _SplatTex;
uniform vec4 _SplatTexSize;
uniform vec4 _SplatColor1;
uniform vec4 _SplatColor2;
void main() {
  vec4 base = _Color * texture(_MainTex, v_Uv);
  vec3 albedo = base.rgb;
  if (_SplatTexSize.x > 1.5) {  // unset vectors read as white; a real side is at least 64
    vec4 paint = texture(_SplatTex, v_PaintUv);
    albedo = mix(albedo, _SplatColor1.rgb, clamp(paint.r, 0.0, 1.0));
    albedo = mix(albedo, _SplatColor2.rgb, clamp(paint.g, 0.0, 1.0));
  }
  vec3 n = normalize(v_Normal);
  if (!gl_FrontFacing) n = -n;
  float ndl = max(dot(n, u_LightDir), 0.0);
  float sky = 0.5 + 0.5 * n.y;
  vec3 c = albedo * (0.52 + 0.13 * sky + 0.40 * ndl) + _EmissionColor.rgb;
  o_Color = vec4(c, base.a);
}
#endif
