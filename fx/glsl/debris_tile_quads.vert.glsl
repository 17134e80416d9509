#version 410 core
// debris_tile_quads.vert.glsl: where a debris render program draws, without vertex buffers (a strip of four
// vertices per instance, two triangles).
// With tileGrid (0, 0) a single instance covers the whole viewport. Otherwise instance k is the kTilePixels
// square tile (k % tiles across, k / tiles across) of the tile lists when its kind is one of tileKinds; any other
// tile collapses to a point outside the view and draws nothing. So tiles that list nothing draw nothing here
// (the effect output alone is drawn over the whole viewport first), and each kind of tile can have a program
// that leaves out what it has nothing of.
// needs debris_view.glsl, put before this text
uniform sampler2D tileLists;  // the lists of debris_tiles.frag.glsl: piece masks, then floor-shadow masks
uniform ivec2 tileGrid;       // tiles across, tile rows; (0, 0): one quad over the viewport
uniform vec2 tileClip;        // one tile's width and height in clip space (2 * kTilePixels / viewport size)
uniform int tileKinds;        // the kinds drawn, kTilePiecesOnly | kTilePiecesAndFloor | kTileFloorOnly

const vec2 kCorners[4] = vec2[4](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(1.0, 1.0));

void main()
{
    vec2 corner = kCorners[gl_VertexID % 4];
    if (tileGrid.x <= 0 || tileGrid.y <= 0) {
        gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
        return;
    }
    ivec2 tile = ivec2(gl_InstanceID % tileGrid.x, gl_InstanceID / tileGrid.x);
    bool pieces = any(notEqual(uvec4(texelFetch(tileLists, tile, 0)), uvec4(0u)));
    bool floorShadows = any(notEqual(uvec4(texelFetch(tileLists, ivec2(tile.x, tile.y + tileGrid.y), 0)), uvec4(0u)));
    int kind = pieces ? (floorShadows ? kTilePiecesAndFloor : kTilePiecesOnly) : (floorShadows ? kTileFloorOnly : 0);
    if ((kind & tileKinds) == 0) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    gl_Position = vec4(min(vec2(-1.0) + (vec2(tile) + corner) * tileClip, vec2(1.0)), 0.0, 1.0);
}
