// Hidden/PaintTangent: lays the mesh out by its second UV set and writes the world tangent of
// every texel it covers, packed as 0.5 + 0.5 * t (an 8-bit target); alpha 1 marks the surface.
#ifdef VERTEX
layout(location = 0) in vec3 a_Position;
layout(location = 3) in vec2 a_Uv1;
layout(location = 4) in vec4 a_Tangent;
layout(location = 6) in mat4 a_Model;
out vec3 v_Tangent;
void main() {
  v_Tangent = mat3(a_Model) * a_Tangent.xyz;
  gl_Position = vec4(a_Uv1 * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
in vec3 v_Tangent;
out vec4 o_Color;
void main() {
  vec3 t = v_Tangent;
  t = dot(t, t) > 0.0 ? normalize(t) : vec3(1.0, 0.0, 0.0);
  o_Color = vec4(t * 0.5 + 0.5, 1.0);
}
#endif
