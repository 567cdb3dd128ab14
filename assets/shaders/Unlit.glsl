// Unlit: _Color x _MainTex (+ _MainTex_ST), no light. Alpha from both.
#ifdef VERTEX
layout(location = 0) in vec3 a_Position;
layout(location = 2) in vec2 a_Uv0;
layout(location = 6) in mat4 a_Model;
uniform mat4 u_ViewProj;
uniform vec4 _MainTex_ST;
out vec2 v_Uv;
void main() {
  v_Uv = a_Uv0 * _MainTex_ST.xy + _MainTex_ST.zw;
  gl_Position = u_ViewProj * (a_Model * vec4(a_Position, 1.0));
}
#endif

#ifdef FRAGMENT
in vec2 v_Uv;
out vec4 o_Color;
uniform vec4 _Color;
uniform sampler2D _MainTex;
void main() { o_Color = _Color * texture(_MainTex, v_Uv); }
#endif
