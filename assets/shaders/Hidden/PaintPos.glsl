// Hidden/PaintPos: lays the mesh out by its second UV set (the paint layout) and writes the world
// position of every texel it covers; alpha 1 marks a texel that lies on the surface.
#ifdef VERTEX
layout(location = 0) in vec3 a_Position;
layout(location = 3) in vec2 a_Uv1;
layout(location = 6) in mat4 a_Model;
out vec3 v_World;
void main() {
  v_World = (a_Model * vec4(a_Position, 1.0)).xyz;
  gl_Position = vec4(a_Uv1 * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
in vec3 v_World;
out vec4 o_Color;
void main() { o_Color = vec4(v_World, 1.0); }
#endif
