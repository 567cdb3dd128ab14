// Trail: ribbons built each frame. Vertex colour (alpha fades with the point's age) x _Color x
// _MainTex, with edges softened across the ribbon (uv.y runs 0..1 across it).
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
uniform vec4 _EmissionColor;
uniform sampler2D _MainTex;
void main() {
  vec4 c = v_Color * _Color * texture(_MainTex, v_Uv);
  float edge = 1.0 - smoothstep(0.8, 1.0, abs(v_Uv.y * 2.0 - 1.0));
  o_Color = vec4(c.rgb + _EmissionColor.rgb, c.a * edge);
}
#endif
