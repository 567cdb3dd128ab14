// Background: the sky and far scenery. Unlit _Tint x _Color x _MainTex with a soft vertical
// gradient (a little lighter at the top of the mesh's uv range).
#ifdef VERTEX
layout(location = 0) in vec3 a_Position;
layout(location = 2) in vec2 a_Uv0;
layout(location = 6) in mat4 a_Model;
uniform mat4 u_ViewProj;
uniform vec4 _MainTex_ST;
out vec2 v_Uv;
out float v_Grad;
void main() {
  v_Uv = a_Uv0 * _MainTex_ST.xy + _MainTex_ST.zw;
  v_Grad = a_Uv0.y;
  gl_Position = u_ViewProj * (a_Model * vec4(a_Position, 1.0));
}
#endif

#ifdef FRAGMENT
in vec2 v_Uv;
in float v_Grad;
out vec4 o_Color;
uniform vec4 _Tint;
uniform vec4 _Color;
uniform sampler2D _MainTex;
void main() {
  vec4 c = _Tint * _Color * texture(_MainTex, v_Uv);
  o_Color = vec4(c.rgb * mix(0.88, 1.12, clamp(v_Grad, 0.0, 1.0)), c.a);
}
#endif
