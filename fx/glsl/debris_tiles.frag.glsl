#version 410 core
// debris_tiles.frag.glsl: for each 16 x 16 pixel tile of the host viewport, the debris pieces the render pass
// has to visit there, so that its pixels skip the others. Drawn after the state update, before the render.
// in  gl_FragCoord  texel (tx, ty + kind * tiles down) of tile (tx, ty); the tile covers uv (tx, ty) /
//                   tileScale to (tx + 1, ty + 1) / tileScale
// out fragColor     a 96-bit mask, bit b of channel w standing for piece 24 w + b (24-bit integers, exact in
//                   a float). Kind 0: the live pieces whose reach (the render pass's distance test) touches
//                   the tile. Kind 1: the live pieces whose floor shadow can be above zero in the tile.
// Every test errs on the side of listing a piece: a listed piece the render pass then skips costs a little
// time, a piece left out would change pixels.
uniform sampler2D s0Tex;  // unit 0: (pos.xy, vel.xy)
uniform sampler2D s1Tex;  // unit 1: (life, grav, ang, spin)
uniform sampler2D s2Tex;  // unit 2: (size, phase, spawned, lifeS)
uniform sampler2D s3Tex;  // unit 3: (z, vz, tilt, tspd)
uniform float aspect;     // frame width / height
uniform float lastDt;     // this frame's step, s
uniform float mStretch;
uniform float mExpand;
uniform float mFlutA;
uniform vec2 tileScale;   // tiles per unit of uv: host viewport size / 16

out vec4 fragColor;

const float DCAM = 2.0;  // camera distance, frame heights

void main()
{
    ivec2 t = ivec2(gl_FragCoord.xy);
    int down = int(ceil(tileScale.y));  // rows of tiles; the floor masks sit below the others
    bool floorKind = t.y >= down;
    if (floorKind) t.y -= down;
    // The tile, a little wider: a pixel lies in tile floor(uv * tileScale) only up to rounding.
    vec2 lo = (vec2(t) - 1e-3) / tileScale;
    vec2 hi = (vec2(t + 1) + 1e-3) / tileScale;
    vec2 Plo = vec2(lo.x * aspect, lo.y);
    vec2 Phi = vec2(hi.x * aspect, hi.y);
    vec2 C = vec2(aspect * 0.5, 0.5);
    bool nearFloor = lo.y < 0.08;  // floor shadows fall on the bottom 8 % only

    uvec4 bits = uvec4(0u);
    // Floor masks above the floor are empty: their loop ends at once.
    for (int i = 0; i < (floorKind && !nearFloor ? 0 : 96); ++i) {
        vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
        float life = texelFetch(s1Tex, ivec2(i, 0), 0).r;
        vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
        vec4 S3 = texelFetch(s3Tex, ivec2(i, 0), 0);
        float persp = DCAM / max(DCAM + S3.r, 0.35);
        vec2 cp = C + (vec2(S0.r * aspect, S0.g) - C) * persp;
        float spd = length(vec2(S0.b * aspect, S0.a) * persp);
        float sz0 = S2.r * persp;
        bool listed;
        if (floorKind) {
            // exp(-x) is 0 in single precision from x = 104 on, so a shadow farther than that adds nothing.
            float dx = max(max(Plo.x - cp.x, cp.x - Phi.x), 0.0);
            listed = nearFloor && life >= 0.001 && S0.g - 0.03 < 0.2 &&
                     !(dx * dx > 104.0 * 1.001 * max(sz0 * sz0 * 2.0, 1e-6));
        } else {
            float ext = sz0 * (1.0 + mStretch * spd * 8.0) * (1.0 + mExpand) * 1.7 + mFlutA * 0.2 + spd * lastDt * 1.5;
            vec2 off = cp - clamp(cp, Plo, Phi);
            float reach = ext * 1.0001 + 1e-6;
            listed = !(life <= 0.0) && !(dot(off, off) > reach * reach);
        }
        if (listed) bits[i / 24] |= 1u << uint(i - 24 * (i / 24));
    }
    fragColor = vec4(bits);
}
