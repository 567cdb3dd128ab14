// Standard: the lit shader of the game's solid things. Bright, flat hyper-casual look: a strong
// ambient term plus one soft directional light, a simple specular by _Glossiness, emission, and a
// height fog that tints what lies below y = _HeightFogStart toward _HeightFogColor.
// Properties: _Color, _MainTex (+ _MainTex_ST scale/offset), _EmissionColor, _Emmision (a second
// emission whose alpha is its strength, driven by effects), _Glossiness (0..1),
// _HeightFogColor (alpha = strength), _HeightFogStart, _HeightFogEnd (defaults 0 and -30).
#ifdef VERTEX
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 2) in vec2 a_Uv0;
layout(location = 6) in mat4 a_Model;
uniform mat4 u_ViewProj;
uniform vec4 _MainTex_ST;
out vec3 v_World;
out vec3 v_Normal;
out vec2 v_Uv;
void main() {
  vec4 world = a_Model * vec4(a_Position, 1.0);
  mat3 m = mat3(a_Model);
  vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
  v_World = world.xyz;
  v_Normal = m * (a_Normal / max(s2, vec3(1e-8)));
  v_Uv = a_Uv0 * _MainTex_ST.xy + _MainTex_ST.zw;
  gl_Position = u_ViewProj * world;
}
#endif

#ifdef FRAGMENT
in vec3 v_World;
in vec3 v_Normal;
in vec2 v_Uv;
out vec4 o_Color;
uniform vec3 u_LightDir;
uniform vec3 u_CameraPos;
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform vec4 _EmissionColor;
uniform vec4 _Emmision;
uniform float _Glossiness;
uniform vec4 _HeightFogColor;
uniform float _HeightFogStart;
uniform float _HeightFogEnd;
void main() {
  vec4 base = _Color * texture(_MainTex, v_Uv);
  vec3 n = normalize(v_Normal);
  if (!gl_FrontFacing) n = -n;
  float ndl = max(dot(n, u_LightDir), 0.0);
  float sky = 0.5 + 0.5 * n.y;  // faces turned down are a little darker
  vec3 c = base.rgb * (0.52 + 0.13 * sky + 0.40 * ndl);
  if (_Glossiness > 0.0) {
    vec3 v = normalize(u_CameraPos - v_World);
    vec3 h = normalize(u_LightDir + v);
    c += vec3(pow(max(dot(n, h), 0.0), mix(6.0, 96.0, _Glossiness)) * _Glossiness * 0.5);
  }
  c += _EmissionColor.rgb + _Emmision.rgb * _Emmision.a;
  float top = _HeightFogStart;
  float bottom = _HeightFogEnd;
  if (top == bottom) { top = 0.0; bottom = -30.0; }
  float fog = clamp((top - v_World.y) / (top - bottom), 0.0, 1.0) * _HeightFogColor.a;
  c = mix(c, _HeightFogColor.rgb, fog);
  o_Color = vec4(c, base.a);
}
#endif
