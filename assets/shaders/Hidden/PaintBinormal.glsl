// Hidden/PaintBinormal: lays the mesh out by its second UV set and writes the world binormal
// (cross(normal, tangent) x the tangent's handedness) of every texel it covers, packed as
// 0.5 + 0.5 * b (an 8-bit target); alpha 1 marks the surface.
#ifdef VERTEX
layout(location = 0) in vec3 a_Position;
layout(location = 1) in vec3 a_Normal;
layout(location = 3) in vec2 a_Uv1;
layout(location = 4) in vec4 a_Tangent;
layout(location = 6) in mat4 a_Model;
out vec3 v_Normal;
out vec3 v_Tangent;
flat out float v_Sign;
void main() {
  mat3 m = mat3(a_Model);
  vec3 s2 = vec3(dot(m[0], m[0]), dot(m[1], m[1]), dot(m[2], m[2]));
  v_Normal = m * (a_Normal / max(s2, vec3(1e-8)));
  v_Tangent = m * a_Tangent.xyz;
  v_Sign = a_Tangent.w < 0.0 ? -1.0 : 1.0;
  gl_Position = vec4(a_Uv1 * 2.0 - 1.0, 0.0, 1.0);
}
#endif

#ifdef FRAGMENT
in vec3 v_Normal;
in vec3 v_Tangent;
flat in float v_Sign;
out vec4 o_Color;
void main() {
  vec3 b = cross(v_Normal, v_Tangent) * v_Sign;
  b = dot(b, b) > 0.0 ? normalize(b) : vec3(0.0, 1.0, 0.0);
  o_Color = vec4(b * 0.5 + 0.5, 1.0);
}
#endif
