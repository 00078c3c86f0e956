// The first-frame benchmark's baselines, a program of their own: a GLFW
// window of the given size and context attributes (the program's, as it
// reported them), GLEW's entry points, one clear to the program's grey and
// one presented frame, then the window closes and GLFW ends. With "drawn" it
// also does the GL work of the program's first frame: it builds three small
// programs (the first frame builds three), uploads a picture and draws it in
// one call of twelve indices (two quads), which makes the driver compile
// the shaders it draws with.
//
//   first_frame_raw_window width height red green blue alpha depth stencil samples [drawn]

#include "bench/first_frame_report.h"

#include <GL/glew.h>
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr int kArgumentCount = 10;
constexpr float kGrey = 0.38f;
constexpr int kPictureSide = 256;
constexpr int kPrograms = 3;

int argument(char** argv, int index) {
    return std::atoi(argv[index]);
}

const char* const kVertexShader = R"(
attribute vec2 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
varying vec2 v_texCoord;
varying vec4 v_color;
void main() {
    v_texCoord = a_texCoord;
    v_color = a_color;
    gl_Position = vec4(a_position, 0.0, 1.0);
}
)";

// Three fragment shaders, as the first frame's programs differ: a picture, a
// tinted picture and a text-like alpha mask.
const char* const kFragmentShaders[kPrograms] = {
    R"(
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
void main() { gl_FragColor = texture2D(u_texture, v_texCoord); }
)",
    R"(
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
void main() { gl_FragColor = v_color * texture2D(u_texture, v_texCoord); }
)",
    R"(
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;
void main() { gl_FragColor = vec4(v_color.rgb, v_color.a * texture2D(u_texture, v_texCoord).a); }
)"};

GLuint compile(GLenum kind, const char* source) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    return compiled == GL_TRUE ? shader : 0;
}

GLuint buildProgram(const char* fragmentSource) {
    const GLuint vertex = compile(GL_VERTEX_SHADER, kVertexShader);
    const GLuint fragment = compile(GL_FRAGMENT_SHADER, fragmentSource);
    if (vertex == 0 || fragment == 0) {
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_texCoord");
    glBindAttribLocation(program, 2, "a_color");
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    return linked == GL_TRUE ? program : 0;
}

// The first frame's GL work: three programs built, one picture uploaded and
// two quads of it drawn in one call, blended over the cleared frame.
bool drawFirstFrame() {
    GLuint programs[kPrograms] = {};
    for (int index = 0; index < kPrograms; ++index) {
        programs[index] = buildProgram(kFragmentShaders[index]);
        if (programs[index] == 0) {
            return false;
        }
    }
    std::vector<unsigned char> picture(static_cast<std::size_t>(kPictureSide * kPictureSide * 4));
    for (std::size_t index = 0; index < picture.size(); ++index) {
        picture[index] = static_cast<unsigned char>(index * 7);
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kPictureSide, kPictureSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    // Per vertex: position, texture coordinate, colour.
    const GLfloat vertices[] = {
        -1.0f,  -1.0f,  0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,   -1.0f,  1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f,
        1.0f,   1.0f,   1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f,  1.0f,   0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
        -0.05f, -0.05f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.05f,  -0.05f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f,
        0.05f,  0.05f,  1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -0.05f, 0.05f,  0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    const GLushort indices[] = {0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4};
    constexpr GLsizei kStride = 8 * sizeof(GLfloat);
    GLuint buffers[2] = {};
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof(vertices), vertices, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(indices), indices, GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, kStride, nullptr);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, kStride, reinterpret_cast<const void*>(4 * sizeof(GLfloat)));
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(programs[0]);
    glUniform1i(glGetUniformLocation(programs[0], "u_texture"), 0);
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(sizeof(indices) / sizeof(indices[0])), GL_UNSIGNED_SHORT,
                   nullptr);
    return glGetError() == GL_NO_ERROR;
}

} // namespace

int main(int argc, char** argv) {
    const bool drawn = argc == kArgumentCount + 1 && std::strcmp(argv[kArgumentCount], "drawn") == 0;
    if (argc != kArgumentCount && !drawn) {
        std::fprintf(stderr, "usage: %s width height red green blue alpha depth stencil samples [drawn]\n", argv[0]);
        return 2;
    }
    if (glfwInit() != GLFW_TRUE) {
        return 1;
    }
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, argument(argv, 3));
    glfwWindowHint(GLFW_GREEN_BITS, argument(argv, 4));
    glfwWindowHint(GLFW_BLUE_BITS, argument(argv, 5));
    glfwWindowHint(GLFW_ALPHA_BITS, argument(argv, 6));
    glfwWindowHint(GLFW_DEPTH_BITS, argument(argv, 7));
    glfwWindowHint(GLFW_STENCIL_BITS, argument(argv, 8));
    glfwWindowHint(GLFW_SAMPLES, argument(argv, 9));
    GLFWwindow* window =
        glfwCreateWindow(argument(argv, 1), argument(argv, 2), "first_frame_raw_window", nullptr, nullptr);
    if (window == nullptr) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    if (glewInit() != GLEW_OK) {
        glfwTerminate();
        return 1;
    }
    glfwSwapInterval(0);
    first_frame::Report report;
    glfwGetFramebufferSize(window, &report.width, &report.height);
    glViewport(0, 0, report.width, report.height);
    glClearColor(kGrey, kGrey, kGrey, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (drawn && !drawFirstFrame()) {
        std::fprintf(stderr, "first_frame_raw_window: the drawn frame failed\n");
        glfwTerminate();
        return 1;
    }
    glfwSwapBuffers(window);
    report.swappedAtNs = first_frame::MonotonicNs();
    report.cpuNs = first_frame::ProcessCpuNs();
    first_frame::WriteReport(report);
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
