#version 410 core
// debris_tile_quads.vert.glsl: where a debris render program draws, without vertex buffers (six vertices per
// instance, two triangles).
// With tileGrid (0, 0) a single instance covers the whole viewport. Otherwise instance k is the 16 x 16 pixel
// tile (k % tiles across, k / tiles across) of the tile lists when it lists a piece or a floor shadow; a tile
// that lists nothing collapses to a point outside the view and draws nothing, so that only tiles with something
// on them pay for the pieces (the effect output alone is drawn under them over the whole viewport first).
uniform sampler2D tileLists;  // the lists of debris_tiles.frag.glsl: piece masks, then floor-shadow masks
uniform ivec2 tileGrid;       // tiles across, tile rows; (0, 0): one quad over the viewport
uniform vec2 tileClip;        // one tile's width and height in clip space (2 * 16 / viewport size)

const vec2 kCorners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0), vec2(0.0, 1.0), vec2(1.0, 0.0),
                                 vec2(1.0, 1.0));

void main()
{
    vec2 corner = kCorners[gl_VertexID % 6];
    if (tileGrid.x <= 0 || tileGrid.y <= 0) {
        gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
        return;
    }
    ivec2 tile = ivec2(gl_InstanceID % tileGrid.x, gl_InstanceID / tileGrid.x);
    uvec4 bits = uvec4(texelFetch(tileLists, tile, 0)) |
                 uvec4(texelFetch(tileLists, ivec2(tile.x, tile.y + tileGrid.y), 0));
    if (all(equal(bits, uvec4(0u)))) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    gl_Position = vec4(min(vec2(-1.0) + (vec2(tile) + corner) * tileClip, vec2(1.0)), 0.0, 1.0);
}
