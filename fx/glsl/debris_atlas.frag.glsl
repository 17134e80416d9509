#version 410 core
// debris_atlas.frag.glsl: keeps each debris piece's picture in its 32 x 32 tile of the 384 x 256 atlas.
// in  uv         0..1 over the atlas; tile (i mod 12, i div 12) belongs to piece i, row 0 at v = 0
// out fragColor  premultiplied picture: for a piece born this frame the square window of half-size `size`
//                (frame heights) around its birth point in fxTex, otherwise the tile's previous content
uniform sampler2D fxTex;      // unit 0: effect output of this frame, premultiplied
uniform sampler2D prevAtlas;  // unit 1: the atlas as it was
uniform sampler2D s0Tex;      // unit 2: state just written (pos in rg)
uniform sampler2D s2Tex;      // unit 3: state just written (size in r, spawned in b)
uniform float aspect;         // frame width / height

in vec2 uv;
out vec4 fragColor;

void main()
{
    const vec2 grid = vec2(12.0, 8.0);
    ivec2 t = clamp(ivec2(floor(uv * grid)), ivec2(0), ivec2(11, 7));
    int i = t.y * 12 + t.x;
    vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    if (S2.b < 0.5) {
        fragColor = texture(prevAtlas, uv);
        return;
    }
    vec2 loc = fract(uv * grid) * 2.0 - 1.0;  // -1..1 across the tile
    vec2 c = texelFetch(s0Tex, ivec2(i, 0), 0).xy;
    fragColor = texture(fxTex, c + loc * S2.r * vec2(1.0 / aspect, 1.0));
}
