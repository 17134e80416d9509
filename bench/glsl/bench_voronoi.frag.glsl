#version 410 core
// bench_voronoi.frag.glsl: the Voronoi baseline, static edges over the input: 3x3 search of hashed seeds in
// cells of side cellSize (picture heights), edge = distance to the bisector of the two nearest seeds, drawn
// as a light line over the input.
uniform sampler2D src;
uniform vec2 resolution;
uniform float cellSize;
in vec2 uv;
out vec4 fragColor;

vec2 hash22( vec2 p )
{
    vec3 p3 = fract( vec3( p.xyx ) * vec3( 0.1031, 0.1030, 0.0973 ) );
    p3 += dot( p3, p3.yzx + 33.33 );
    return fract( ( p3.xx + p3.yz ) * p3.zy );
}

void main()
{
    vec2 P = uv * vec2( resolution.x / resolution.y, 1.0 );
    float S = cellSize;
    vec2 c0 = floor( P / S );
    float d1 = 1e9, d2 = 1e9;
    vec2 s1 = vec2( 0.0 ), s2 = vec2( 0.0 );
    for ( int oy = -1; oy <= 1; oy++ ) {
        for ( int ox = -1; ox <= 1; ox++ ) {
            vec2 id = c0 + vec2( float( ox ), float( oy ) );
            vec2 s = ( id + 0.15 + 0.7 * hash22( id + 7.31 ) ) * S;
            vec2 dq = P - s;
            float d = dot( dq, dq );
            if ( d < d1 ) {
                d2 = d1;
                s2 = s1;
                d1 = d;
                s1 = s;
            } else if ( d < d2 ) {
                d2 = d;
                s2 = s;
            }
        }
    }
    float edge = dot( 0.5 * ( s1 + s2 ) - P, normalize( s2 - s1 + vec2( 1e-6 ) ) );
    float line = 1.0 - smoothstep( 0.0, 1.5 / resolution.y, edge );
    vec4 c = texture( src, uv );
    fragColor = mix( c, vec4( c.a ), line );
}
