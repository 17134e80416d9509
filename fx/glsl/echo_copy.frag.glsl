#version 410 core
// echo_copy.frag.glsl: copies the valid part of the source picture, stretched over the whole target.
// in  uv         0..1 over the target
// out fragColor  inputTexture at uv x maxUV
uniform sampler2D inputTexture;
uniform vec2 maxUV;  // picture width / hardware width, picture height / hardware height

in vec2 uv;
out vec4 fragColor;

void main()
{
    fragColor = texture(inputTexture, uv * maxUV);
}
