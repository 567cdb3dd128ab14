// UI: canvas quads in pixels (u_ViewProj is the canvas projection). Vertex colour x _MainTex
// (the UI atlas: glyphs, sprites and a white texel for plain rectangles) x _Color.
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
// A negative LOD bias keeps small glyphs crisp (they are baked large and minified).
void main() { o_Color = v_Color * _Color * texture(_MainTex, v_Uv, -0.75); }
#endif
