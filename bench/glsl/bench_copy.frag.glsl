#version 410 core
// bench_copy.frag.glsl: the copy baseline, a passthrough: the input texel under the pixel.
uniform sampler2D src;
in vec2 uv;
out vec4 fragColor;
void main() { fragColor = texture( src, uv ); }
