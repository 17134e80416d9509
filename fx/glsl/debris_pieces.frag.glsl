#version 410 core
// debris_pieces.frag.glsl: what the tile lists and the floor shadows need of each debris piece, once per frame
// after the state update, instead of at every tile and every pixel of the floor.
// in  gl_FragCoord  texel (i, row) of a kPieces x 2 target: piece i
// out fragColor     row 0, the floor shadow: (projected centre x, twice the projected size squared, at least
//                   1e-6, the falloff with the height above the floor, and 1 for a live piece, 0 for a dead
//                   one, or -1 for a piece too high to cast a shadow);
//                   row 1, the reach the render pass tests: (projected centre x, y, its reach with a margin for
//                   the rounding of the tile test, life)
// needs debris_view.glsl, put before this text
uniform sampler2D s0Tex;  // unit 0: (pos.xy, vel.xy)
uniform sampler2D s1Tex;  // unit 1: (life, grav, ang, spin)
uniform sampler2D s2Tex;  // unit 2: (size, phase, spawned, lifeS)
uniform sampler2D s3Tex;  // unit 3: (z, vz, tilt, tspd)
uniform float aspect;     // frame width / height
uniform float lastDt;     // this frame's step, s
// and the material fields of the render programs (mStretch, mExpand, mFlutA here; DebrisMaterials.h), declared
// before this text

out vec4 fragColor;

void main()
{
    ivec2 t = ivec2(gl_FragCoord.xy);
    int i = t.x;
    vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
    float life = texelFetch(s1Tex, ivec2(i, 0), 0).r;
    vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    vec4 S3 = texelFetch(s3Tex, ivec2(i, 0), 0);
    vec2 C = vec2(aspect * 0.5, 0.5);
    // As the render pass projects the piece (viewOf in debris_render.frag.glsl).
    float persp = fxDebrisPersp(S3.r);
    vec2 cp = fxDebrisCentre(S0.rg, aspect, C, persp);
    float sz0 = S2.r * persp;
    if (t.y == 0) {
        float hgt = S0.g - kFloorY;
        fragColor = vec4(cp.x, max(sz0 * sz0 * 2.0, 1e-6), exp(-max(hgt, 0.0) * kShadowFalloff),
                         hgt < kShadowHeight ? step(0.001, life) : -1.0);
    } else {
        float spd = length(vec2(S0.b * aspect, S0.a) * persp);
        float ext = fxDebrisReach(sz0, spd, mStretch, mExpand, mFlutA, lastDt);
        fragColor = vec4(cp, ext * 1.0001 + 1e-6, life);
    }
}
