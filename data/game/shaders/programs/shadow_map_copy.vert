// A full-screen quad for copying one shadow map into another: the four
// corners of the triangle strip come from the vertex index, so the copy
// needs no vertex buffer.
const vec2 kCorners[4] = vec2[4](vec2(-1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0), vec2(1.0, -1.0));

out vec2 v_texCoord;

void main() {
    v_texCoord = kCorners[gl_VertexID] * 0.5 + 0.5;
    gl_Position = vec4(kCorners[gl_VertexID], 0.0, 1.0);
}
