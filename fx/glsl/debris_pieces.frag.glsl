#version 410 core
// debris_pieces.frag.glsl: what the tile lists and the floor shadows need of each debris piece, once per frame
// after the state update, instead of at every tile and every pixel of the floor.
// in  gl_FragCoord  texel (i, row) of a kPieces x 2 target: piece i
// out fragColor     row 0, the floor shadow: (projected centre x, twice the projected size squared, at least
//                   1e-6, the falloff with the height above the floor, and 1 for a live piece, 0 for a dead
//                   one, or -1 for a piece too high to cast a shadow);
//                   row 1, what the tile lists test: (projected centre x, y, the distance from it within which
//                   the piece can draw anything, with a margin for the rounding of the tile test, life)
// needs debris_view.glsl, put before this text
uniform sampler2D s0Tex;  // unit 0: (pos.xy, vel.xy)
uniform sampler2D s1Tex;  // unit 1: (life, grav, ang, spin)
uniform sampler2D s2Tex;  // unit 2: (size, phase, spawned, lifeS)
uniform sampler2D s3Tex;  // unit 3: (z, vz, tilt, tspd)
uniform float aspect;     // frame width / height
uniform float lastDt;     // this frame's step, s
// and the material fields of the render programs (DebrisMaterials.h), declared before this text

out vec4 fragColor;

// How far from its projected centre a piece can draw anything, in frame heights: the reach the render pass tests
// (ext), or less where the shape's own outline ends sooner. drawPiece (debris_render.frag.glsl) draws a piece at a
// pixel only where its coverage m ends above 0.001. For the chunk, polygon, leaf, grain and block shapes m is 0
// where |lf| (the pixel in the piece's frame, in units of its size sz, foreshortened) is beyond the outline:
// 0.72 + 0.14 + 0.08 for the chunk, 0.82 for the polygon, the leaf's half-width 0.42 and half-length 1, 1 for the
// grain, 0.7 in each axis for the block (and any shape number it does not know). Towards the end of its life a
// piece adds a blob beyond its outline, 0.35 * 0.85 exp(-1.6 |lf|^2) * fade, so the outline there is where that
// falls to 0.0009, a tenth below the cut. From |lf| to the pixel's distance from the centre: |l| <= |lf|
// (foreshortening only shortens), |dp| = |l| sz (a rotation), the travel squeeze lengthens by at most 1 + blurLen,
// the flutter offset adds its amplitude, and the grid snap half a cell's diagonal. Every bound is rounded up by a
// few thousandths. The droplet, cloud, star and spark have soft tails and glows: the render pass's reach.
float drawnReach(float life, float sz0, float spd, float persp, float ext)
{
    if (mShape >= 3 && mShape <= 6) return ext;
    float outline = mShape == 0 ? 0.95 : mShape == 1 ? 0.83 : mShape == 2 ? 1.09 : mShape == 7 ? 1.01 : 1.0;
    float endB = 1.0 - smoothstep(0.0, 0.5, life);
    float fade = endB * (1.0 - 0.85 * endB) * smoothstep(0.0, 0.3, life);
    float k = 0.2975 * fade * 1.01 / 0.0009;
    float r = max(outline, k > 1.0 ? sqrt(log(k) / 1.6) : 0.0) * 1.002;
    float sz = max(sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB), 1e-6);
    float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
    float reach = mQuant > 0.5 ? r * sz + 0.7072 * max(sz, 0.004)
                               : r * sz * (1.0 + abs(blurLen)) + abs(mFlutA) / max(mFlutW, 1e-3) * persp * 1.002;
    return min(ext, reach + 1e-6);
}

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
        fragColor = vec4(cp, drawnReach(life, sz0, spd, persp, ext) * 1.0001 + 1e-6, life);
    }
}
