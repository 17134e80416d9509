#version 410 core
// debris_tiles.frag.glsl: for each kTilePixels x kTilePixels tile of the host viewport, the debris pieces the render pass
// has to visit there, so that its pixels skip the others. Drawn after the state update, before the render.
// in  gl_FragCoord  texel (tx, ty + half * tiles down) of tile (tx, ty); the tile covers uv (tx, ty) /
//                   tileScale to (tx + 1, ty + 1) / tileScale
// out fragColor     a kPieces-bit mask, bit b of channel w standing for piece 24 w + b (24-bit integers, exact
//                   in a float). Upper half: the live pieces whose reach (the render pass's distance test)
//                   touches the tile. Lower half: the live pieces whose floor shadow can be above zero there.
// Every test errs on the side of listing a piece: a listed piece the render pass then skips costs a little
// time, a piece left out would change pixels.
// needs debris_view.glsl, put before this text
uniform sampler2D piecesTex;  // unit 0: per piece (debris_pieces.frag.glsl): row 0 the floor shadow, row 1 the reach
uniform vec2 tileScale;       // tiles per unit of uv: host viewport size / kTilePixels
uniform float aspect;         // frame width / height

out vec4 fragColor;

void main()
{
    ivec2 t = ivec2(gl_FragCoord.xy);
    int down = int(ceil(tileScale.y));  // rows of tiles; the floor masks sit below the others
    bool floorMask = t.y >= down;
    if (floorMask) t.y -= down;
    // The tile, a little wider: a pixel lies in tile floor(uv * tileScale) only up to rounding.
    vec2 lo = (vec2(t) - 1e-3) / tileScale;
    vec2 hi = (vec2(t + 1) + 1e-3) / tileScale;
    vec2 Plo = vec2(lo.x * aspect, lo.y);
    vec2 Phi = vec2(hi.x * aspect, hi.y);
    bool nearFloor = lo.y < kFloorBand;

    uvec4 bits = uvec4(0u);
    // Floor masks above the floor are empty: their loop ends at once.
    for (int i = 0; i < (floorMask && !nearFloor ? 0 : kPieces); ++i) {
        vec4 V = texelFetch(piecesTex, ivec2(i, floorMask ? 0 : 1), 0);
        bool listed;
        if (floorMask) {
            // exp(-x) is 0 in single precision from x = 104 on, so a shadow farther than that adds nothing.
            float dx = max(max(Plo.x - V.x, V.x - Phi.x), 0.0);
            listed = nearFloor && V.w > 0.5 && !(dx * dx > 104.0 * 1.001 * V.y);
        } else {
            vec2 off = V.xy - clamp(V.xy, Plo, Phi);
            listed = !(V.w <= 0.0) && !(dot(off, off) > V.z * V.z);
        }
        if (listed) bits[i / 24] |= 1u << uint(i - 24 * (i / 24));
    }
    fragColor = vec4(bits);
}
