#version 410 core
// picture_copy.frag.glsl: the picture part of a host input whose texture is larger than the picture, texel
// for texel, into a target of the picture's size.
// in  gl_FragCoord  one texel of the target
// out fragColor     the input texel at the same place (the picture starts at texel (0, 0))
uniform sampler2D inputTexture;

out vec4 fragColor;

void main()
{
    fragColor = texelFetch(inputTexture, ivec2(gl_FragCoord.xy), 0);
}
