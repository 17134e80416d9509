#version 410 core
// analysis.vert.glsl: vertex shader of every analysis program; draws the full-screen quad.
// in  vPosition  clip-space corner of the quad (location 0)
//     vUV        quad texture coordinate, 0..1, y up (location 1)
// out uv         0..1 over the target
layout(location = 0) in vec4 vPosition;
layout(location = 1) in vec2 vUV;
out vec2 uv;

void main()
{
    uv = vUV;
    gl_Position = vPosition;
}
