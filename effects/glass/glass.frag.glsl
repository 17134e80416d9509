// glass.frag.glsl: the picture cracks from an impact point into Voronoi shards that fly apart
// under explosion, gravity and spin, drawn as tinted glass with glowing edges and glints.
// Geometry is in P space (1 high, ASPECT() wide, y up). Shard (ix, iy) is the Voronoi cell of
// one seed inside the square of side Shard_Size at that index.
// Shard table preTex (64 x 51, float, read with texelFetch), written by fxPre for ix -1..62 and
// iy -1..15: column ix + 1, rows 3 (iy + 1) + 0, 1, 2 hold
//   A = (centre x, centre y, rotation, tilt = cosine of the tumble angle)
//   B = (seed x, seed y, age in seconds, crack visibility)
//   C = (random triple, 0)
// Shards outside the table are computed on the spot.

// Shatter progress 0..1 from the clock Mode selects: Manual slider, host bars or seconds.
float loopK()
{
    int m = int( Mode + 0.5 );
    if ( m == 1 ) return clamp( Progress, 0.0, 1.0 );
    if ( m == 2 ) return fract( beatClock / max( Loop_Time, 0.25 ) );
    return fract( time / max( Loop_Time, 0.1 ) );
}

// Seed of shard id, at least 0.15 S inside its square.
vec2 seedOf( vec2 id, float S ) { return ( id + 0.15 + 0.7 * hash22( id + 7.31 ) ) * S; }

// Returns the id of the seed nearest to q; edge is the distance from q to the bisector with the
// second nearest seed: 0 on the crack, growing towards the inside of the cell.
vec2 cellOf( vec2 q, float S, out float edge )
{
    vec2 c0 = floor( q / S );
    float d1 = 1e9, d2 = 1e9;
    vec2 id1 = c0, s1 = vec2( 0.0 ), s2 = vec2( 0.0 );
    for ( int oy = -1; oy <= 1; oy++ ) {
        for ( int ox = -1; ox <= 1; ox++ ) {
            vec2 id = c0 + vec2( float( ox ), float( oy ) );
            vec2 s = seedOf( id, S );
            vec2 dq = q - s;
            float d = dot( dq, dq );
            if ( d < d1 ) {
                d2 = d1;
                s2 = s1;
                d1 = d;
                s1 = s;
                id1 = id;
            } else if ( d < d2 ) {
                d2 = d;
                s2 = s;
            }
        }
    }
    edge = dot( 0.5 * ( s1 + s2 ) - q, normalize( s2 - s1 + vec2( 1e-6 ) ) );
    return id1;
}

// Motion of shard id this frame (the A, B, C rows of the table).
void shardData( vec2 id, out vec4 A, out vec4 B, out vec4 C )
{
    float S = Shard_Size;
    vec2 seed = seedOf( id, S );
    if ( seed.y > 1.0 + S || seed.y < -S || seed.x < -S || seed.x > ASPECT() + S ) {
        A = vec4( 1e6, 1e6, 0.0, 1.0 );  // never drawn
        B = vec4( seed, 0.0, 0.0 );
        C = vec4( 0.0 );
        return;
    }
    int m = int( Mode + 0.5 );
    float k = loopK();
    float T = m == 2 ? 2.0 * max( Loop_Time, 0.25 ) : max( Loop_Time, 0.1 );
    vec2 impact = vec2( Impact_X * ASPECT(), Impact_Y );
    vec3 h = hash32( id * 1.37 + 11.1 );

    // Break time as a loop fraction: later with distance from the impact.
    float tb = Hold + length( seed - impact ) * Crack_Spread * 0.45 * ( 1.0 - Hold ) + 0.04 * h.x;
    float age = max( k - tb, 0.0 ) * T;
    float crk = smoothstep( tb - 0.07, tb, k );  // the crack fades in just before the break
    vec2 dir = normalize( seed - impact + vec2( 1e-4, 1e-4 ) );
    vec2 disp = vec2( dir.x * Explode * 0.22 * ( 0.5 + h.y ), dir.y * Explode * 0.1 ) * age -
                vec2( 0.0, 0.45 * Gravity * age * age * ( 0.7 + 0.6 * h.z ) );
    A = vec4( seed + disp, Spin * age * ( h.y - 0.5 ) * 3.0, cos( Spin * age * ( h.z - 0.5 ) * 5.0 ) );
    B = vec4( seed, age, crk );
    C = vec4( h, 0.0 );
}

// Pre pass: one texel of the shard table; uv is the texel centre, 0..1 over the table.
vec4 fxPre( vec2 uv )
{
    int col = int( floor( 64.0 * uv.x ) );
    int row = int( floor( 51.0 * uv.y ) );
    vec4 A, B, C;
    shardData( vec2( float( col - 1 ), float( row / 3 - 1 ) ), A, B, C );
    int r = row - 3 * ( row / 3 );
    if ( r == 0 ) return A;
    if ( r == 1 ) return B;
    return C;
}

// Motion of shard id from the table, or computed here when the table does not hold it.
void shardAt( vec2 id, out vec4 A, out vec4 B, out vec4 C )
{
    ivec2 t = ivec2( id ) + ivec2( 1 );
    if ( t.x < 0 || t.y < 0 || t.x >= 64 || t.y >= 17 ) {
        shardData( id, A, B, C );
        return;
    }
    A = texelFetch( preTex, ivec2( t.x, 3 * t.y ), 0 );
    B = texelFetch( preTex, ivec2( t.x, 3 * t.y + 1 ), 0 );
    C = texelFetch( preTex, ivec2( t.x, 3 * t.y + 2 ), 0 );
}

void main()
{
    vec2 uv = i_uv / maxUV;
    vec2 P = toP( uv );
    float px = PX();
    int content = int( Content + 0.5 );
    float S = Shard_Size;
    int m = int( Mode + 0.5 );
    float k = loopK();
    float T = m == 2 ? 2.0 * max( Loop_Time, 0.25 ) : max( Loop_Time, 0.1 );

    vec2 pc = floor( P / S );
    float bestZ = -1.0;
    vec4 res = vec4( 0.0 );

    // Visit only shards that can reach this pixel: a shard is drawn within 1.7 S of its centre,
    // its centre moves at most these distances from its seed, and seeds exist only on the frame
    // plus one shard.
    float ageMax = max( k - Hold, 0.0 ) * T;
    float upMax = Explode * 0.1 * ageMax;
    float dnMax = upMax + 0.45 * Gravity * ageMax * ageMax * 1.3;
    float sdMax = Explode * 0.22 * 1.5 * ageMax;
    float rr = 1.7 * S + 1e-4;
    int dyLo = int( max( max( floor( ( P.y - rr - upMax ) / S - 0.85 ), -1.0 ) - pc.y, -2.0 ) );
    int dyHi = int( min( min( ceil( ( P.y + rr + dnMax ) / S - 0.15 ), floor( ( 1.0 + S ) / S ) ) - pc.y, 20.0 ) );
    int dxLo = int( max( max( floor( ( P.x - rr - sdMax ) / S - 0.85 ), -1.0 ) - pc.x, -3.0 ) );
    int dxHi = int( min( min( ceil( ( P.x + rr + sdMax ) / S - 0.15 ), floor( ( ASPECT() + S ) / S ) ) - pc.x, 3.0 ) );

    // The cell under the pixel, which every shard at rest shows.
    float edgeP;
    vec2 nidP = cellOf( P, S, edgeP );

    for ( int dy = -2; dy <= 20; dy++ ) {
        if ( dy < dyLo ) continue;
        if ( dy > dyHi ) break;
        for ( int dx = -3; dx <= 3; dx++ ) {
            if ( dx < dxLo ) continue;
            if ( dx > dxHi ) break;
            vec2 id = pc + vec2( float( dx ), float( dy ) );
            vec4 A, B, C;
            shardAt( id, A, B, C );
            vec2 c = A.xy;
            if ( length( P - c ) > 1.7 * S ) continue;
            vec2 seed = B.xy;
            float age = B.z, crk = B.w, rot = A.z, tilt = A.w;
            vec3 h = C.xyz;

            // Undo rotation and tumble to find where this pixel sat before the break. A tilt of
            // exactly 0 counts as positive, so the squash never divides by zero.
            float tc = ( tilt < 0.0 ? -1.0 : 1.0 ) * max( abs( tilt ), 0.06 );
            vec2 l = rot2( -rot ) * ( P - c );
            l.x = l.x / tc;
            vec2 q = seed + l;
            vec2 nid;
            float edge;
            if ( age <= 0.0 ) {
                q = P;
                nid = nidP;
                edge = edgeP;
            } else {
                nid = cellOf( q, S, edge );
            }
            if ( nid != id ) continue;  // the pixel is not on this shard

            // Older shards lie on top; on equal height the first one met stays.
            float z = 10.0 * age + h.y;
            if ( z <= bestZ ) continue;
            bestZ = z;

            float moving = step( 1e-4, age );
            float face = 0.72 + 0.28 * abs( tilt );
            vec2 refr = moving * vec2( ( 1.0 - abs( tilt ) ) * 0.012, 0.0 );
            vec4 src = content == 2 ? vec4( 0.0 ) : srcPM( toUV( q ) + refr );
            float filled = step( 0.02, src.a );
            float gA = content == 0 ? 0.0 : Glass_Tint * 0.4 * moving * mix( 2.0 * Empty_Glass, 1.0, filled );
            vec4 col = vec4( vec3( 0.72, 0.9, 0.96 ) * gA * 0.18, gA * 0.8 );
            col = over( vec4( src.rgb * face, src.a ), col );

            float ew = 1.2 * px + 0.0035 * Edge_Glow;
            float eLine = 1.0 - smoothstep( 0.0, ew, edge );
            float bevel = 0.35 * ( 1.0 - smoothstep( 0.0, 5.0 * ew, edge ) );
            float vis = content == 0 ? max( filled, Empty_Glass ) : max( filled, 0.5 * Empty_Glass + 0.5 );
            float eA = ( eLine + bevel * moving ) * mix( crk, 1.0, moving ) * ( 0.35 + 0.65 * Edge_Glow ) * vis;
            eA = clamp( 1.35 * eA, 0.0, 1.0 );
            float glint = pow( max( 0.0, sin( 2.0 * rot + 6.3 * h.x + 3.0 * tilt ) ), 24.0 ) * moving;
            col = over( vec4( 0.88 * eA, eA, eA, eA ), col );
            col.rgb = col.rgb + 0.7 * glint * col.a;
            res = col;
        }
    }
    fragColor = safePM( res );
}
