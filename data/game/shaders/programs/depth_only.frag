// The depth-only pre-pass writes depth only; the debug variant draws the
// occlusion boxes in the colour of their visibility.
#if __VERSION__ >= 130
#define varying in
#define texture2D texture
out vec4 outFragColor;
#define gl_FragColor outFragColor
#endif

varying float v_depth;
#ifdef COMPILE_WITH_DEPTH_ONLY_DEBUG
uniform vec4 u_color;
#endif

void main() {
#ifdef COMPILE_WITH_DEPTH_ONLY_DEBUG
    gl_FragColor = u_color;
#else
    gl_FragColor = vec4(1.0);
#endif
}
