// The depth-only pre-pass writes depth only; the debug variant shows it as
// grey.
#if __VERSION__ >= 130
#define varying in
#define texture2D texture
out vec4 outFragColor;
#define gl_FragColor outFragColor
#endif

varying float v_depth;

void main() {
#ifdef COMPILE_WITH_DEPTH_ONLY_DEBUG
    gl_FragColor = vec4(vec3(v_depth), 1.0);
#else
    gl_FragColor = vec4(1.0);
#endif
}
