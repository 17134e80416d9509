#version 410 core
// inertia_still.frag.glsl: where the main pass's nine taps of the spring displacement cannot shift a pixel.
// Per tile of 8 x 8 analysis texels, the largest displacement any tap of any pixel of the tile can read; below
// the wrapper's no-shift threshold the shift there is exactly zero. Two stages into targets of one texel per
// tile: stage 0 the largest length of the displacement over the tile's own texels, stage 1 the largest of
// stage 0 over the tiles the taps' footprint (and the filter's neighbour texel) can reach.
// in  gl_FragCoord  tile (tx, ty)
// out fragColor     r = that largest length (a non-finite displacement counts as 1e30), gba = 0
uniform sampler2D src;  // unit 0: stage 0 the newest physField (displacement in ba), stage 1 stage 0's target
uniform int stage;
uniform ivec2 reach;  // stage 1: tiles on each side the footprint reaches

out vec4 fragColor;

void main()
{
    ivec2 t = ivec2(gl_FragCoord.xy);
    ivec2 size = textureSize(src, 0);
    float largest = 0.0;
    if (stage == 0) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                vec2 d = texelFetch(src, min(8 * t + ivec2(x, y), size - 1), 0).ba;
                float l = length(d);
                largest = max(largest, l < 1e30 ? l : 1e30);  // NaN and infinity fail the test
            }
        }
    } else {
        for (int y = -reach.y; y <= reach.y; ++y) {
            for (int x = -reach.x; x <= reach.x; ++x) {
                largest = max(largest, texelFetch(src, clamp(t + ivec2(x, y), ivec2(0), size - 1), 0).r);
            }
        }
    }
    fragColor = vec4(largest, 0.0, 0.0, 0.0);
}
