#version 410 core
// debris_render.frag.glsl: draws the kPieces debris pieces and composites them with the effect output.
// in  uv         0..1 over the host viewport, y up
// out fragColor  premultiplied, rgb <= a, a in 0..1: pieces behind the subject plane under the effect
//                output, the effect output (scaled from the render size), pieces flying at the camera over it
// Each piece is a small lit object of the material's shape, textured with its atlas tile.
// A pixel visits only the pieces its tile lists (debris_tiles.frag.glsl), in index order, and
// for the floor shadow only those whose shadow can reach the tile; FX_FULL_LOOPS (or a tile outside the
// lists) visits them all. FX_EMPTY_TILES builds the program for the pixels of tiles that list nothing: what the
// full program draws where no piece and no shadow reaches, the effect output alone. FX_FLOOR_ONLY builds it
// for tiles that list floor shadows and no piece, FX_NO_FLOOR for tiles that list pieces and no floor shadow:
// each leaves out what such a tile has nothing of. A software rasteriser runs a loop's body at least once
// even when no pixel enters it, so an empty list still costs one turn in a program that has the loop.
// The pixel's uv comes from its window position, so that it is the same whatever geometry covers it (one
// quad over the viewport, or one per tile: debris_tile_quads.vert.glsl).
// needs debris_view.glsl, put before this text
uniform sampler2D fxTex;     // unit 0: effect output at the render size, premultiplied
uniform sampler2D atlasTex;  // unit 1: piece atlas, 12 x 8 tiles
uniform sampler2D s0Tex;     // unit 2: (pos.xy, vel.xy)
uniform sampler2D s1Tex;     // unit 3: (life, grav, ang, spin)
uniform sampler2D s2Tex;     // unit 4: (size, phase, spawned, lifeS)
uniform sampler2D s3Tex;     // unit 5: (z, vz, tilt, tspd)
uniform float aspect;        // frame width / height
uniform float ptime;         // particle clock, s (wraps at 4096)
uniform float lastDt;        // this frame's step, s
uniform sampler2D tileLists; // unit 6: per tile (tx, ty), texel (tx, ty) the pieces to draw and texel
                             // (tx, ty + rows of tiles) the floor shadows, each a kPieces-bit mask (bit i: piece i)
                             // in four 24-bit integers
uniform vec2 tileScale;      // tiles per unit of uv (host viewport size / kTilePixels); 0: no lists
uniform vec4 viewportPx;     // host viewport x, y in window pixels, 1 / its width, 1 / its height
uniform sampler2D piecesTex; // unit 7: per piece, row 0 the floor-shadow terms (debris_pieces.frag.glsl)

// Material: the material fields of the render programs (mLife, mStretch, mExpand, mTwinkle, mAdditive, mQuant,
// mFlutA, mFlutW and mShape, 0..8; DebrisMaterials.h), declared before this text: uniforms, or, in a program
// built for one material (FX_MATERIAL), constants holding its values. A software rasteriser runs every branch of
// a loop body for every pixel, so leaving out the other shapes and what the material does not use makes each
// piece much cheaper.

vec2 uv;  // 0..1 over the host viewport, y up: set first thing in main()
out vec4 fragColor;

const vec3 Lk = vec3(-0.4472, 0.6202, 0.6202);  // key light direction

float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

// Un-premultiplies, with a fallback colour where there is (almost) no coverage.
vec3 unpm(vec4 c, vec3 d) { return c.a > 1e-3 ? c.rgb / c.a : d; }

// atan that is defined (0) at the origin on every platform.
float satan(float y, float x) { return abs(x) + abs(y) < 1e-20 ? 0.0 : atan(y, x); }

vec4 atlasAt(vec2 tile, vec2 t) { return texture(atlasTex, (tile + t) / vec2(12.0, 8.0)); }

// Where piece i is drawn for this pixel: projected centre cp, velocity vP and speed spd on screen, size sz0,
// reach ext (no pixel farther from cp is touched), and the state texels read for it.
struct PieceView {
    vec4 S0, S2, S3;
    float z, persp, spd, sz0, ext;
    vec2 cp, vP;
};

PieceView viewOf(int i, vec2 C)
{
    PieceView v;
    v.S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
    v.S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    v.S3 = texelFetch(s3Tex, ivec2(i, 0), 0);
    v.z = v.S3.r;
    float size = v.S2.r;

    // Perspective: nearer is bigger.
    v.persp = fxDebrisPersp(v.z);
    v.cp = fxDebrisCentre(v.S0.rg, aspect, C, v.persp);
    v.vP = vec2(v.S0.b * aspect, v.S0.a) * v.persp;
    v.spd = length(v.vP);
    v.sz0 = size * v.persp;
    v.ext = fxDebrisReach(v.sz0, v.spd, mStretch, mExpand, mFlutA, lastDt);
    return v;
}

// Contact shadow of piece i on the floor (the bottom kFloorBand of the frame), whether or not the piece reaches P: from
// the terms debris_pieces.frag.glsl works out once per piece (centre x, 2 size^2, height falloff, live or not).
void floorShadowOf(int i, vec2 P, inout float floorShadow)
{
    vec4 F = texelFetch(piecesTex, ivec2(i, 0), 0);
    if (F.w >= 0.0 && uv.y < kFloorBand) {
        vec2 sp = vec2(P.x - F.x, (P.y - kFloorY) * 5.0);
        floorShadow = max(floorShadow, exp(-dot(sp, sp) / F.y) * F.z * F.w * 0.5);
    }
}

// Piece i at pixel P, when it reaches it: drawn into the front or back layer, its glow added.
void drawPiece(int i, vec2 P, vec2 C, vec3 env, vec3 floorLight, bool shiny, inout vec4 front, inout vec4 back, inout vec3 glowF,
               inout vec3 glowB)
{
    float fi = float(i);
    PieceView v = viewOf(i, C);
    vec4 S0 = v.S0, S2 = v.S2, S3 = v.S3;
    float z = v.z, persp = v.persp, spd = v.spd, sz0 = v.sz0;
    vec2 cp = v.cp, vP = v.vP;
    vec2 dp0 = P - cp;
    if (dot(dp0, dp0) > v.ext * v.ext) return;
    vec4 S1 = texelFetch(s1Tex, ivec2(i, 0), 0);
    float life = S1.r;
    if (life <= 0.0) return;

    float age = (1.0 - life) * mLife;
    float ph = S2.g;
    float endB = 1.0 - smoothstep(0.0, 0.5, life);  // rises over the last half of the life

    float sz = max(sz0 * (1.0 + mExpand * (1.0 - life)) * (1.0 + 0.35 * endB), 1e-6);

    vec2 fl = vec2(mFlutA / max(mFlutW, 1e-3) * sin(mFlutW * age + ph), 0.0) * persp;
    vec2 dp = dp0 - fl;

    // One frame of shutter: the piece is squeezed along its travel, so it looks stretched.
    float blurLen = spd * lastDt * 0.5 / max(sz, 1e-4);
    if (spd > 1e-4 && mShape != 3 && mShape != 6) {
        vec2 e = vP / spd;
        dp -= e * dot(dp, e) * (1.0 - 1.0 / (1.0 + blurLen));
    }

    if (mQuant > 0.5) {
        float q = max(sz, 0.004);
        dp = P - (floor(cp / q) + 0.5) * q;
    }

    float ang = S1.b + (mFlutW > 0.0 ? 0.7 * sin(mFlutW * age + ph * 1.3) : 0.0);
    float tilt = S3.b + (mFlutW > 0.0 ? 0.9 * sin(mFlutW * 0.7 * age + ph) : 0.0);

    // A flat piece seen edge-on is foreshortened; leaves glide mostly face-on.
    float ct = cos(tilt);
    float fore = max(abs(ct), mShape == 2 ? 0.38 : 0.2);

    float ca = cos(ang);
    float sa = sin(ang);
    vec2 l = vec2(ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y) / sz;
    vec2 lf = vec2(l.x / fore, l.y);

    vec3 n = normalize(vec3(ca * sin(tilt), sa * sin(tilt), ct));
    float dif = abs(dot(n, Lk));
    float backside = ct < 0.0 ? 0.62 : 1.0;

    precise float m = 0.0;  // precise: built for one shape or for all, the program computes alike
    vec2 tile = vec2(float(i % 12), float(i / 12));
    vec2 tuv = clamp(lf * 0.5 + 0.5, 0.02, 0.98);
    float emissive = 0.0;
    float thick = 0.0;
    precise vec4 c = vec4(0.0);

    if (mShape == 0) {
        // Irregular chunk with a wavy outline.
        float th = satan(lf.y, lf.x);
        float rr = 0.72 + 0.14 * sin(th * 3.0 + ph) + 0.08 * sin(th * 5.0 + ph * 1.7);
        float r = length(lf);
        m = 1.0 - smoothstep(rr - 0.06, rr, r);
        thick = smoothstep(rr - 0.12 - (1.0 - fore) * 0.25, rr - 0.04, r) * 0.35;
        c = atlasAt(tile, tuv);
    } else if (mShape == 1) {
        // Flat polygon, 3 to 5 sides; the polished cut edge catches light.
        float nn = 3.0 + floor(fract(ph * 0.37) * 3.0);
        float th = satan(lf.y, lf.x) + ph;
        float rp = cos(3.14159 / nn) / cos(mod(th, 6.28318 / nn) - 3.14159 / nn);
        float r = length(lf);
        m = 1.0 - smoothstep(0.82 * rp - 0.03, 0.82 * rp, r);
        thick = smoothstep(0.82 * rp - 0.1 - (1.0 - fore) * 0.35, 0.82 * rp - 0.02, r);
        c = atlasAt(tile, tuv);
        c.rgb += 0.3 * thick * c.a;
    } else if (mShape == 2) {
        // Leaf with a midrib.
        float w = 0.42 * pow(max(1.0 - lf.y * lf.y, 0.0), 0.7);
        m = (1.0 - smoothstep(w - 0.05, w, abs(lf.x))) * step(abs(lf.y), 1.0);
        thick = smoothstep(w - 0.1, w - 0.02, abs(lf.x)) * 0.25;
        c = atlasAt(tile, tuv);
        c.rgb *= 0.85 + 0.3 * smoothstep(-0.4, 0.4, lf.x);
        c.rgb += vec3(0.12, 0.14, 0.05) * exp(-lf.x * lf.x * 90.0) * c.a;
    } else if (mShape == 3) {
        // Clear droplet lit as a small sphere, with a bright rim that reflects the surroundings.
        vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, -1.0);
        vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
        q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
        float r = length(q);
        m = 1.0 - smoothstep(0.85, 1.0, r);
        c = atlasAt(tile, vec2(0.5));
        vec3 body = unpm(c, vec3(0.6));
        vec3 nd = vec3(q * 0.9, sqrt(max(1.0 - dot(q, q) * 0.81, 0.0)));
        float fr = pow(1.0 - nd.z, 3.0);
        vec3 col = mix(body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr);
        col += vec3(1.0) * pow(max(dot(reflect(-Lk, nd), vec3(0.0, 0.0, 1.0)), 0.0), 50.0) * 1.6;
        c = vec4(col, 0.85 + 0.15 * fr);
        n = nd;
        dif = 1.0;
        backside = 1.0;
    } else if (mShape == 4) {
        // Soft cloud of three lobes that roll around each other.
        float rot = age * (0.6 + 0.4 * fract(ph));
        vec2 o1 = vec2(cos(ph + rot), sin(ph + rot)) * 0.45;
        vec2 o2 = vec2(cos(ph * 1.7 - rot), sin(ph * 1.7 - rot)) * 0.4;
        float r = length(l);
        m = (exp(-r * r * 2.2) + 0.7 * exp(-dot(l - o1, l - o1) * 3.0) + 0.6 * exp(-dot(l - o2, l - o2) * 3.5)) *
            0.32;
        c = atlasAt(tile, clamp(l * 0.15 + 0.5, 0.02, 0.98));
        c = vec4(unpm(c, vec3(0.5)), 1.0);
        emissive = mAdditive;
    } else if (mShape == 5) {
        // Twinkling star with a halo.
        float r = length(l);
        float tw = 0.55 + 0.45 * sin(ptime * (14.0 + 10.0 * fract(ph)) + ph * 5.0);
        m = (exp(-r * r * 14.0) +
             (exp(-abs(l.x) * 22.0) * exp(-l.y * l.y * 1.5) + exp(-abs(l.y) * 22.0) * exp(-l.x * l.x * 1.5)) * 0.5) *
            mix(1.0, tw, mTwinkle);
        c = atlasAt(tile, vec2(0.5));
        c = vec4(mix(unpm(c, vec3(1.0)), vec3(1.0), 0.35) * 1.6, 1.0);
        emissive = 1.0;
    } else if (mShape == 6) {
        // Spark streak that cools from white through orange to red.
        vec2 e = spd > 1e-4 ? vP / spd : vec2(0.0, 1.0);
        vec2 q = vec2(dot(dp, e), e.x * dp.y - e.y * dp.x) / sz;
        float len = 1.0 + mStretch * spd * 14.0 + blurLen;
        float along = clamp(q.x / len, -1.0, 0.3);
        m = exp(-q.y * q.y * 6.0) * smoothstep(-1.0, -0.2, along) * (1.0 - smoothstep(0.0, 0.3, q.x / len));
        m *= mix(1.0, 0.7 + 0.3 * sin(ptime * 30.0 + ph * 7.0), mTwinkle);
        c = atlasAt(tile, vec2(0.5));
        float cool = smoothstep(0.0, 1.0, age / max(mLife, 1e-3));
        c = vec4(mix(mix(unpm(c, vec3(1.0, 0.7, 0.3)), vec3(1.0, 0.95, 0.8), 0.4) * 1.8, vec3(1.0, 0.35, 0.08),
                     cool * 0.6),
                 1.0);
        emissive = 1.0;
    } else if (mShape == 7) {
        // Round grain.
        m = 1.0 - smoothstep(0.7, 1.0, length(l));
        c = atlasAt(tile, vec2(0.5));
        c = vec4(unpm(c, vec3(0.7)) * (0.8 + 0.4 * h21(vec2(fi, 3.0))), 1.0);
    } else {
        // Flickering square pixel block (also any unknown shape).
        if (h21(vec2(fi, floor(ptime * 15.0))) < 0.18) return;
        vec2 lq = dp / sz;
        float mx = max(abs(lq.x), abs(lq.y));
        m = step(mx, 0.7);
        thick = step(0.55, mx) * 0.4;
        c = atlasAt(tile, clamp(lq * 0.5 + 0.5, 0.02, 0.98));
    }

    // Lighting of the non-glowing shapes (the droplet carries its own).
    if (emissive < 0.5 && mShape != 3) {
        vec3 alb = unpm(c, vec3(0.5));
        float nearFloor = exp(-max(S0.g - kFloorY, 0.0) * 10.0);
        vec3 floorBounce = floorLight * 0.25 * nearFloor;
        vec3 col = alb * (0.34 + 0.8 * dif) * backside + env * alb * 0.45 + floorBounce * alb;
        col = mix(col, col * 0.55, thick);  // the side face is in shade
        if (shiny) col += vec3(1.0) * pow(max(dot(reflect(-Lk, n), vec3(0.0, 0.0, 1.0)), 0.0), 40.0) * 0.8;
        c = vec4(min(col, vec3(1.0)) * c.a, c.a);
    }

    c.rgb *= 0.72 + 0.56 * fract(ph * 3.17);  // every piece a little brighter or darker

    if (mShape == 4) m /= (1.0 + mExpand * (1.0 - life)) * (1.0 + mExpand * (1.0 - life));
    if (mShape == 5) {
        float r5 = length(l);
        m += 0.18 / (1.0 + r5 * r5 * 10.0);
    }

    // End of life: the edges soften into a blur while the piece fades.
    float rb = length(lf);
    float blob = exp(-rb * rb * 1.6) * 0.85;
    m = mix(m, min(m, blob) + blob * 0.35, endB) * (1.0 - 0.85 * endB);

    // Depth of field, and far pieces are darker.
    float dof = clamp(abs(z) * 0.35, 0.0, 0.6);
    m *= 1.0 - dof * 0.35;
    if (z > 0.0) c.rgb *= 1.0 - clamp(z * 0.18, 0.0, 0.45);

    m *= smoothstep(0.0, 0.3, life) / (1.0 + blurLen * 0.3);
    if (m <= 0.001) return;

    bool inFront = z < -0.05;  // flying at the camera, it passes in front of the subject
    if (emissive > 0.0) {
        if (inFront)
            glowF += c.rgb * m * emissive;
        else
            glowB += c.rgb * m * emissive;
        c *= 1.0 - emissive;
    }
    c *= m;
    if (inFront)
        front = c + front * (1.0 - c.a);
    else
        back = c + back * (1.0 - c.a);
}

// The pieces of a tile: piece 24 w + b stands at bit b of word w of its masks (four 24-bit integers); taking
// the lowest bit each time visits them in index order. One flat loop per mask: on a software rasteriser every
// line of a loop body is paid on every turn, whichever branch a pixel takes.
int nextPiece(inout uvec4 bits)
{
    int w = bits.x != 0u ? 0 : (bits.y != 0u ? 1 : (bits.z != 0u ? 2 : 3));
    int b = findLSB(bits[w]);
    bits[w] &= ~(1u << uint(b));
    return 24 * w + b;
}

void main()
{
    uv = (gl_FragCoord.xy - viewportPx.xy) * viewportPx.zw;
    vec4 f = texture(fxTex, uv);
#if defined(FX_EMPTY_TILES)
    vec4 o = f;  // nothing behind, nothing in front
#else
    vec2 P = vec2(uv.x * aspect, uv.y);  // the pixel, in frame heights
    vec2 C = vec2(aspect * 0.5, 0.5);     // the frame centre

    vec4 front = vec4(0.0);
    vec4 back = vec4(0.0);
    float floorShadow = 0.0;
    vec3 glowF = vec3(0.0);
    vec3 glowB = vec3(0.0);
    bool shiny = mShape == 1 || mShape == 3 || mShape == 8;

#if !defined(FX_FLOOR_ONLY)
    // Light from the surroundings, the same for every piece at this pixel.
    vec4 envS = texture(fxTex, uv + vec2(0.05 / aspect, 0.0)) + texture(fxTex, uv - vec2(0.05 / aspect, 0.0)) +
                texture(fxTex, uv + vec2(0.0, 0.05)) + texture(fxTex, uv - vec2(0.0, 0.05));
    vec3 env = unpm(envS * 0.25, vec3(0.0)) * min(envS.a * 0.25 + 0.15, 1.0);
    vec3 floorLight = unpm(texture(fxTex, vec2(uv.x, 0.04)), env);  // what the floor under this column shows
#endif

#if !defined(FX_FULL_LOOPS)
    // The tile's lists; without them, every piece.
    uvec4 pieceBits = uvec4(0xFFFFFFu), floorBits = uvec4(0xFFFFFFu);
    ivec2 tile = ivec2(floor(uv * tileScale));
    ivec2 tiles = textureSize(tileLists, 0);
    if (tileScale.x > 0.0 && tile.x >= 0 && tile.y >= 0 && tile.x < tiles.x && 2 * tile.y + 1 < tiles.y) {
        pieceBits = uvec4(texelFetch(tileLists, tile, 0));
        floorBits = uvec4(texelFetch(tileLists, ivec2(tile.x, tile.y + tiles.y / 2), 0));
    }
#if !defined(FX_NO_FLOOR)
    for (uvec4 bits = floorBits; any(notEqual(bits, uvec4(0u)));) floorShadowOf(nextPiece(bits), P, floorShadow);
#endif
#if !defined(FX_FLOOR_ONLY)
    for (uvec4 bits = pieceBits; any(notEqual(bits, uvec4(0u)));)
        drawPiece(nextPiece(bits), P, C, env, floorLight, shiny, front, back, glowF, glowB);
#endif
#else
    for (int i = 0; i < kPieces; ++i) {
        floorShadowOf(i, P, floorShadow);
        drawPiece(i, P, C, env, floorLight, shiny, front, back, glowF, glowB);
    }
#endif

    vec4 gB = vec4(glowB, clamp(max(glowB.r, max(glowB.g, glowB.b)), 0.0, 1.0));
    vec4 gF = vec4(glowF, clamp(max(glowF.r, max(glowF.g, glowF.b)), 0.0, 1.0));
    vec4 behind = back + gB * (1.0 - back.a);
    behind = behind + vec4(0.0, 0.0, 0.0, floorShadow) * (1.0 - behind.a);
    vec4 res = f + behind * (1.0 - f.a);  // the effect output covers what is behind it
    vec4 infront = front + gF * (1.0 - front.a);
    vec4 o = infront + res * (1.0 - infront.a);
#endif
    o.a = clamp(o.a, 0.0, 1.0);
    fragColor = vec4(clamp(o.rgb, vec3(0.0), vec3(o.a)), o.a);
}
