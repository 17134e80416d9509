#version 410 core
// blit.frag.glsl: copies a texture unchanged over the whole target.
// in  uv         0..1 over the target
// out fragColor  src at uv
uniform sampler2D src;

in vec2 uv;
out vec4 fragColor;

void main()
{
    fragColor = texture(src, uv);
}
