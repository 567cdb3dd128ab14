// Particle: camera-facing quads built each frame. Vertex colour x _Color x _MainTex; a soft round
// dot unless _Square is 1 (confetti pieces).
#ifdef VERTEX
layout(location = 0) in vec3 a_Position;
layout(location = 2) in vec2 a_Uv0;
layout(location = 5) in vec4 a_Color;
uniform mat4 u_ViewProj;
out vec2 v_Uv;
out vec4 v_Color;
void main() {
  v_Uv = a_Uv0;
  v_Color = a_Color;
  gl_Position = u_ViewProj * vec4(a_Position, 1.0);
}
#endif

#ifdef FRAGMENT
in vec2 v_Uv;
in vec4 v_Color;
out vec4 o_Color;
uniform vec4 _Color;
uniform sampler2D _MainTex;
uniform float _Square;
void main() {
  vec4 c = v_Color * _Color * texture(_MainTex, v_Uv);
  float d = length(v_Uv - vec2(0.5)) * 2.0;
  float mask = _Square > 0.5 ? 1.0 : 1.0 - smoothstep(0.6, 1.0, d);
  o_Color = vec4(c.rgb, c.a * mask);
}
#endif
