// The depth-only pre-pass: positions alone.
#if __VERSION__ >= 130
#define attribute in
#define varying out
#endif

attribute vec4 a_position;

varying float v_depth;

void main() {
    gl_Position = EN_MVPMatrix * a_position;
    v_depth = gl_Position.z / gl_Position.w * 0.5 + 0.5;
}
