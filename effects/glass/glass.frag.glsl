// glass.frag.glsl: the picture cracks from an impact point into Voronoi shards that fly apart
// under explosion, gravity and spin, drawn as tinted glass with glowing edges and glints.
// Geometry is in P space (1 high, ASPECT() wide, y up). Shard (ix, iy) is the Voronoi cell of
// one seed inside the square of side Shard_Size at that index.
// The sizes of the tables and lists, the search window and the list entries' encoding are defined before this
// text by the effect (Glass::ShaderDefines), which the bin passes and the tests read too.
// Shard table preTex (GLASS_TABLE_COLS x 3 GLASS_TABLE_ROWS, float, read with texelFetch), written by fxPre for
// ix -1..62 and iy -1..15: column ix + 1, rows 3 (iy + 1) + 0, 1, 2 hold
//   A = (centre x, centre y, rotation, tilt = cosine of the tumble angle)
//   B = (seed x, seed y, age in seconds, random y: the second term of the shard's height, as C.y)
//   C = (random triple, crack visibility)
// so that a pixel's search reads A and B of each shard it visits, and C of the one it shades. Shards outside the
// table are computed on the spot; GLASS_TABLE_HOLDS_ALL builds the main program for frames on which the table holds
// every shard a search window can reach (Glass::TableHoldsAll), without that code.
// Bins, built once per frame after the table so that a pixel visits only the shards that can cover it:
//   binCells (GLASS_TABLE_COLS x 2 GLASS_CELL_ROWS, two texels per shard ix -1..62, iy -1..21): texel
//     (ix + 1, iy + 1) r = the shard's reach, the farthest point from its seed of the region where cellOf
//     answers that shard; texel (ix + 1, iy + 1 + GLASS_CELL_ROWS) = that region's box (x from, x to, y from,
//     y to) around the seed; both over Shard_Size, with a safety margin.
//   binLists: a square of the shard grid is cut into GLASS_BINS_PER_SIDE x GLASS_BINS_PER_SIDE bins; bin
//     (bx, by) is the square (bx, by) * b to (bx + 1, by + 1) * b of P space, b = Shard_Size /
//     GLASS_BINS_PER_SIDE; its binLayout.y texels start at column (bx + binLayout.x) * binLayout.y of row
//     by + binLayout.x. Texel 0 holds (count, ASPECT() of the pass that built it, entry 0, entry 1), each later
//     texel four more entries (GLASS_LIST_CAPACITY in all). Count -1: the candidates do not fit, the bin's
//     pixels search the whole window. Entry (binEntry) = (dx - GLASS_WINDOW_DX_LO) + GLASS_WINDOW_COLS
//     (dy - GLASS_WINDOW_DY_LO) + 2^GLASS_ENTRY_REACH_SHIFT r, for the shard at (dx, dy) from the grid square
//     the bin lies in, with r its reach in Shard_Size / GLASS_REACH_STEPS, rounded up (GLASS_NO_REACH: no
//     bound). The entries hold every shard of the window that comes within 1.7 Shard_Size and within its
//     reach of the bin and whose box, moved as the shard is, overlaps the bin, highest first (window order
//     among equal heights), so that a pixel can stop at the first shard it is on.
// FX_FULL_LOOPS builds the main program without the bins: every pixel searches its whole window, the same
// search as a pixel whose bin has no list.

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
    B = vec4( seed, age, h.y );
    C = vec4( h, crk );
}

// Pre pass: one texel of the shard table; uv is the texel centre, 0..1 over the table.
vec4 fxPre( vec2 uv )
{
    int col = int( floor( float( GLASS_TABLE_COLS ) * uv.x ) );
    int row = int( floor( float( 3 * GLASS_TABLE_ROWS ) * uv.y ) );
    vec4 A, B, C;
    shardData( vec2( float( col - 1 ), float( row / 3 - 1 ) ), A, B, C );
    int r = row - 3 * ( row / 3 );
    if ( r == 0 ) return A;
    if ( r == 1 ) return B;
    return C;
}

// Shard id's A texel in the table (B and C follow it in the column), clamped to the table; inTable: the table
// holds the shard.
ivec2 tableTexel( vec2 id, out bool inTable )
{
    ivec2 t = ivec2( id ) + ivec2( 1 );
    inTable = t.x >= 0 && t.y >= 0 && t.x < GLASS_TABLE_COLS && t.y < GLASS_TABLE_ROWS;
    ivec2 u = clamp( t, ivec2( 0 ), ivec2( GLASS_TABLE_COLS - 1, GLASS_TABLE_ROWS - 1 ) );
    return ivec2( u.x, 3 * u.y );
}

// Motion of shard id from the table, or computed here when the table does not hold it (a graphics card skips
// that for a group of pixels that all have the table; a software rasteriser runs both sides of an if, and a loop
// of at most one turn would only add the loop's own cost to that).
void shardAt( vec2 id, out vec4 A, out vec4 B, out vec4 C )
{
    bool inTable;
    ivec2 a = tableTexel( id, inTable );
    A = texelFetch( preTex, a, 0 );
    B = texelFetch( preTex, a + ivec2( 0, 1 ), 0 );
    C = texelFetch( preTex, a + ivec2( 0, 2 ), 0 );
    if ( !inTable ) shardData( id, A, B, C );
}

// The A and B rows of shard id: what a search needs of a shard it visits.
void shardMotion( vec2 id, out vec4 A, out vec4 B )
{
    bool inTable;
    ivec2 a = tableTexel( id, inTable );
    A = texelFetch( preTex, a, 0 );
    B = texelFetch( preTex, a + ivec2( 0, 1 ), 0 );
#if !defined( GLASS_TABLE_HOLDS_ALL )
    if ( !inTable ) {
        vec4 C;
        shardData( id, A, B, C );
    }
#endif
}

// The C row of shard id: what shading needs of the shard a search found.
vec4 shardLook( vec2 id )
{
    bool inTable;
    vec4 C = texelFetch( preTex, tableTexel( id, inTable ) + ivec2( 0, 2 ), 0 );
#if !defined( GLASS_TABLE_HOLDS_ALL )
    if ( !inTable ) {
        vec4 A, B;
        shardData( id, A, B, C );
    }
#endif
    return C;
}

// Height of a shard of this age and random triple h (y): older shards lie on top, the highest covering shard
// wins. Computed exactly alike in every program (no fused multiply-add), as the bin pass orders by it.
float shardHeight( float age, float hy )
{
    precise float z = 10.0 * age + hy;
    return z;
}

// What the picture shows of shard point q (where the pixel sat on its shard before the break): the source
// seen through tinted glass, the glowing edge at edge distance `edge`, and a glint on flying shards.
vec4 shardColour( vec2 q, float edge, float age, float crk, float rot, float tilt, vec3 h, int content, float px )
{
    float moving = step( 1e-4, age );
    float face = 0.72 + 0.28 * abs( tilt );
    vec2 refr = moving * vec2( ( 1.0 - abs( tilt ) ) * 0.012, 0.0 );
    vec4 src = content == 2 ? vec4( 0.0 ) : srcPM( toUV( q ) + refr );
    float filled = step( 0.02, src.a );
    float gA = content == 0 ? 0.0 : Glass_Tint * 0.4 * moving * mix( 2.0 * Empty_Glass, 1.0, filled );
    precise vec4 col = vec4( vec3( 0.72, 0.9, 0.96 ) * gA * 0.18, gA * 0.8 );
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
    return col;
}

// The search window of a pixel at P in grid square pc: the columns dx (x, y) and rows dy (z, w), relative to
// pc, that can hold a shard reaching P. A shard is drawn within 1.7 S of its centre, its centre moves at most
// these distances from its seed, and seeds exist only on the frame plus one shard. Each bound grows with P.
// No window reaches beyond GLASS_WINDOW_DX_LO..GLASS_WINDOW_DX_HI, GLASS_WINDOW_DY_LO..GLASS_WINDOW_DY_HI.
ivec4 searchWindow( vec2 P, vec2 pc, float S )
{
    int m = int( Mode + 0.5 );
    float k = loopK();
    float T = m == 2 ? 2.0 * max( Loop_Time, 0.25 ) : max( Loop_Time, 0.1 );
    float ageMax = max( k - Hold, 0.0 ) * T;
    float upMax = Explode * 0.1 * ageMax;
    float dnMax = upMax + 0.45 * Gravity * ageMax * ageMax * 1.3;
    float sdMax = Explode * 0.22 * 1.5 * ageMax;
    float rr = 1.7 * S + 1e-4;
    int dyLo = int( max( max( floor( ( P.y - rr - upMax ) / S - 0.85 ), -1.0 ) - pc.y, float( GLASS_WINDOW_DY_LO ) ) );
    int dyHi = int( min( min( ceil( ( P.y + rr + dnMax ) / S - 0.15 ), floor( ( 1.0 + S ) / S ) ) - pc.y,
                         float( GLASS_WINDOW_DY_HI ) ) );
    int dxLo = int( max( max( floor( ( P.x - rr - sdMax ) / S - 0.85 ), -1.0 ) - pc.x, float( GLASS_WINDOW_DX_LO ) ) );
    int dxHi = int( min( min( ceil( ( P.x + rr + sdMax ) / S - 0.15 ), floor( ( ASPECT() + S ) / S ) ) - pc.x,
                         float( GLASS_WINDOW_DX_HI ) ) );
    return ivec4( dxLo, dxHi, dyLo, dyHi );
}

// Shard id's motion, and whether P lies within 1.7 S of its centre: a shard is drawn no farther.
bool shardNear( vec2 id, vec2 P, float S, out vec4 A, out vec4 B )
{
    shardMotion( id, A, B );
    return !( length( P - A.xy ) > 1.7 * S );
}

// Where the pixel P sat on a shard with centre c, rotation rot and tilt before the break, relative to the
// seed: rotation and tumble undone. A tilt of exactly 0 counts as positive, so the squash never divides by
// zero.
vec2 unmoved( vec2 P, vec2 c, float rot, float tilt )
{
    float tc = ( tilt < 0.0 ? -1.0 : 1.0 ) * max( abs( tilt ), 0.06 );
    vec2 l = rot2( -rot ) * ( P - c );
    l.x = l.x / tc;
    return l;
}

// A list entry: the shard at (dx, dy) from the bin's grid square, with its reach r (GLASS_NO_REACH: no bound).
int binEntry( int dx, int dy, int r )
{
    return ( dx - GLASS_WINDOW_DX_LO ) + GLASS_WINDOW_COLS * ( dy - GLASS_WINDOW_DY_LO ) + ( r << GLASS_ENTRY_REACH_SHIFT );
}
void binEntryParts( int entry, out int dx, out int dy, out int r )
{
    int code = entry & ( ( 1 << GLASS_ENTRY_REACH_SHIFT ) - 1 );
    r = entry >> GLASS_ENTRY_REACH_SHIFT;
    dy = code / GLASS_WINDOW_COLS + GLASS_WINDOW_DY_LO;
    dx = code - GLASS_WINDOW_COLS * ( code / GLASS_WINDOW_COLS ) + GLASS_WINDOW_DX_LO;
}

#if defined( FX_BIN_CELLS )
// The region where cellOf answers shard id, relative to its seed: the distance of its farthest point, and its
// box (x from, x to, y from, y to). cellOf looks at the 3 x 3 seeds around the square its point falls in, so
// that region is, over the 9 squares around id, the part of each square nearer to this seed than to the other
// 8 of that square's block: each square is clipped by those 8 bisectors (a convex polygon gains at most one
// corner per cut).
float cellReach( vec2 id, float S, out vec4 box )
{
    vec2 s = seedOf( id, S );
    float far2 = 0.0;
    box = vec4( 1e9, -1e9, 1e9, -1e9 );
    for ( int sy = -1; sy <= 1; sy++ ) {
        for ( int sx = -1; sx <= 1; sx++ ) {
            vec2 sq = id + vec2( float( sx ), float( sy ) );
            vec2 poly[12];
            poly[0] = sq * S - s;
            poly[1] = ( sq + vec2( 1.0, 0.0 ) ) * S - s;
            poly[2] = ( sq + vec2( 1.0, 1.0 ) ) * S - s;
            poly[3] = ( sq + vec2( 0.0, 1.0 ) ) * S - s;
            int n = 4;
            for ( int oy = -1; oy <= 1; oy++ ) {
                for ( int ox = -1; ox <= 1; ox++ ) {
                    vec2 j = sq + vec2( float( ox ), float( oy ) );
                    if ( j == id ) continue;
                    vec2 d = seedOf( j, S ) - s;
                    float half2 = 0.5 * dot( d, d );  // nearer to this seed: dot( p, d ) <= half2
                    vec2 kept[12];
                    int m = 0;
                    for ( int i = 0; i < 12; i++ ) {
                        if ( i >= n ) break;
                        vec2 a = poly[i];
                        vec2 b = poly[i + 1 == n ? 0 : i + 1];
                        float fa = dot( a, d ) - half2;
                        float fb = dot( b, d ) - half2;
                        if ( fa <= 0.0 && m < 12 ) kept[m++] = a;
                        if ( ( ( fa < 0.0 && fb > 0.0 ) || ( fa > 0.0 && fb < 0.0 ) ) && m < 12 )
                            kept[m++] = a + ( b - a ) * ( fa / ( fa - fb ) );
                    }
                    poly = kept;
                    n = m;
                }
            }
            for ( int i = 0; i < 12; i++ ) {
                if ( i >= n ) break;
                far2 = max( far2, dot( poly[i], poly[i] ) );
                box = vec4( min( box.x, poly[i].x ), max( box.y, poly[i].x ), min( box.z, poly[i].y ), max( box.w, poly[i].y ) );
            }
        }
    }
    return sqrt( far2 );
}

// Bin cells pass: the reach of shard (texel.x - 1, texel.y - 1), or in the second half of the rows its box,
// over Shard_Size, with a margin that covers the rounding of the clipping and of the cell search.
vec4 fxBinCell( ivec2 texel )
{
    float S = Shard_Size;
    bool boxes = texel.y >= GLASS_CELL_ROWS;
    vec2 id = vec2( texel.x, boxes ? texel.y - GLASS_CELL_ROWS : texel.y ) - 1.0;
    // Seeds more than a shard beyond the frame are never drawn: no reach (0) and an empty box for them.
    if ( id.x > ceil( ASPECT() / S ) || id.y > ceil( 1.0 / S ) ) return vec4( 0.0 );
    vec4 box;
    float reach = cellReach( id, S, box ) / S;
    if ( boxes ) return box / S + vec4( -1.0, 1.0, -1.0, 1.0 ) * ( 0.002 * reach + 1e-3 );
    return vec4( reach * 1.002 + 1e-3, 0.0, 0.0, 0.0 );
}
#endif

#if defined( FX_BINS )
// Whether the box of a shard's cell region (relative to its seed, x from, x to, y from, y to), moved as the
// shard with motion A (the table's first row), can hold a pixel of the rectangle lo..hi. A pixel P sits at unmoved( P ) from the
// seed, so the region covers c + rot2( rot ) * ( tc x, y ) for its points ( x, y ): an oriented box, tested
// against the rectangle on the four axes that can separate them. Shards at rest take P itself, which is the
// same map (no motion, no rotation, no tilt). The margin covers the rounding of both maps.
bool boxMeetsBin( vec4 box, vec4 A, vec2 lo, vec2 hi )
{
    float tilt = A.w;
    float tc = max( abs( tilt ), 0.06 );
    vec2 halfBox = 0.5 * vec2( box.y - box.x, box.w - box.z ) * vec2( tc, 1.0 ) + 1e-4 * Shard_Size;
    vec2 mid = 0.5 * vec2( box.x + box.y, box.z + box.w ) * vec2( tilt < 0.0 ? -tc : tc, 1.0 );
    mat2 R = rot2( A.z );
    vec2 u = R[0], v = R[1];  // the box's axes in P space
    vec2 d = A.xy + R * mid - 0.5 * ( lo + hi );
    vec2 e = 0.5 * ( hi - lo );
    if ( abs( d.x ) > e.x + abs( u.x ) * halfBox.x + abs( v.x ) * halfBox.y ) return false;
    if ( abs( d.y ) > e.y + abs( u.y ) * halfBox.x + abs( v.y ) * halfBox.y ) return false;
    if ( abs( dot( d, u ) ) > halfBox.x + e.x * abs( u.x ) + e.y * abs( u.y ) ) return false;
    if ( abs( dot( d, v ) ) > halfBox.y + e.x * abs( v.x ) + e.y * abs( v.y ) ) return false;
    return true;
}

// Bin pass: texel `texel` of the candidate lists (see the top of this text).
vec4 fxBin( ivec2 texel )
{
    int tpb = binLayout.y;
    int column = texel.x / tpb;
    int slot = texel.x - column * tpb;
    ivec2 fine = ivec2( column, texel.y ) - binLayout.x;
    vec2 bin = floor( vec2( fine ) / float( GLASS_BINS_PER_SIDE ) );  // the grid square the bin lies in
    float S = Shard_Size;
    vec4 texelOut = vec4( 0.0 );
    // Bins beyond the picture and its margin are never read but by displaced pixels: they search the window.
    int margin = binLayout.x / GLASS_BINS_PER_SIDE;
    if ( bin.x >= ceil( ASPECT() / S ) + float( margin ) || bin.y >= ceil( 1.0 / S ) + float( margin ) )
        return slot == 0 ? vec4( -1.0, ASPECT(), 0.0, 0.0 ) : texelOut;
    // A pixel reads the bin of its P, so P lies in the bin up to rounding; the window bounds grow with P, so
    // the bin's corners bound those of its pixels.
    vec2 lo = vec2( fine ) / float( GLASS_BINS_PER_SIDE ) * S - 1e-3 * S;
    vec2 hi = vec2( fine + 1 ) / float( GLASS_BINS_PER_SIDE ) * S + 1e-3 * S;
    ivec4 wLo = searchWindow( lo, bin, S ), wHi = searchWindow( hi, bin, S );
    int capacity = min( 4 * tpb - 2, GLASS_LIST_CAPACITY );
    int count = 0;
    float keptZ[GLASS_LIST_CAPACITY];
    int keptEntry[GLASS_LIST_CAPACITY];
    for ( int dy = max( wLo.z, GLASS_WINDOW_DY_LO ); dy <= min( wHi.w, GLASS_WINDOW_DY_HI ); dy++ ) {
        for ( int dx = max( wLo.x, GLASS_WINDOW_DX_LO ); dx <= min( wHi.y, GLASS_WINDOW_DX_HI ); dx++ ) {
            ivec2 id = ivec2( bin ) + ivec2( dx, dy );
            vec4 A, B, C;
            shardAt( vec2( id ), A, B, C );
            vec2 c = A.xy;
            ivec2 cell = id + 1;
            // The reach in Shard_Size / 64, rounded up; no bound where the cell table has none.
            float stored = 0.0;
            if ( cell.x >= 0 && cell.y >= 0 && cell.x < GLASS_TABLE_COLS && cell.y < GLASS_CELL_ROWS )
                stored = texelFetch( binCells, cell, 0 ).r;
            int r = stored > 0.0 ? int( min( ceil( stored * float( GLASS_REACH_STEPS ) ), float( GLASS_NO_REACH ) ) )
                                 : GLASS_NO_REACH;
            // Within 1.7 S of the centre and within the reach of the cell, which the tumble only squashes.
            float bound = min( 1.7 * S * 1.0001, float( r ) * S / float( GLASS_REACH_STEPS ) );
            vec2 off = c - clamp( c, lo, hi );
            if ( dot( off, off ) > bound * bound ) continue;
            if ( stored > 0.0 &&
                 !boxMeetsBin( texelFetch( binCells, ivec2( cell.x, cell.y + GLASS_CELL_ROWS ), 0 ) * S, A, lo, hi ) )
                continue;
            if ( count < capacity ) {
                keptZ[count] = shardHeight( B.z, C.y );
                keptEntry[count] = binEntry( dx, dy, r );
            }
            count++;
        }
    }
    // Highest first, and in window order among equals: the first of its list a pixel finds on its shard wins.
    for ( int i = 0; i < min( count, capacity ); i++ ) {
        int rank = 0;
        for ( int j = 0; j < min( count, capacity ); j++ )
            rank += keptZ[j] > keptZ[i] || ( keptZ[j] == keptZ[i] && j < i ) ? 1 : 0;
        int p = rank + 2;
        if ( p / 4 == slot ) texelOut[p - 4 * ( p / 4 )] = float( keptEntry[i] );
    }
    if ( slot == 0 ) {
        texelOut.x = count > capacity ? -1.0 : float( count );
        texelOut.y = ASPECT();
    }
    return texelOut;
}
#endif

void main()
{
    vec2 uv = i_uv / maxUV;
    vec2 P = toP( uv );
    float px = PX();
    int content = int( Content + 0.5 );
    float S = Shard_Size;

    vec2 pc = floor( P / S );
    float bestZ = -1.0;
    vec4 res = vec4( 0.0 );

    // Visit only shards that can reach this pixel.
    ivec4 window = searchWindow( P, pc, S );
    int dxLo = window.x, dxHi = window.y, dyLo = window.z, dyHi = window.w;

    // The search keeps what shading needs of the best shard so far and shades it once, after the loop.
    bool found = false;
    vec4 best = vec4( 0.0 );        // q, edge, age
    vec2 bestMotion = vec2( 0.0 );  // rot, tilt
    vec2 bestId = vec2( 0.0 );

    // The bin's list, when it was built for this frame's geometry; otherwise the whole window.
#if defined( FX_FULL_LOOPS )
    int tpb = 0;
#else
    int tpb = binLayout.y;
#endif
    ivec2 sub = clamp( ivec2( floor( P / S * float( GLASS_BINS_PER_SIDE ) ) ) - GLASS_BINS_PER_SIDE * ivec2( pc ), 0,
                       GLASS_BINS_PER_SIDE - 1 );
    ivec2 bin = GLASS_BINS_PER_SIDE * ivec2( pc ) + sub + binLayout.x;
    int count = -1;
    // The whole list is read at once: its two texels hold the count and every entry (GLASS_LIST_CAPACITY <= 6).
    vec4 head = vec4( 0.0 ), tail = vec4( 0.0 );
    if ( tpb > 0 && bin.x >= 0 && bin.y >= 0 && bin.x < binLayout.z && bin.y < binLayout.w ) {
        head = texelFetch( binLists, ivec2( bin.x * tpb, bin.y ), 0 );
        tail = texelFetch( binLists, ivec2( bin.x * tpb + min( tpb, 2 ) - 1, bin.y ), 0 );
        if ( head.y == ASPECT() ) count = int( head.x );
    }
    int listed = max( count, 0 );
    // Without a list: the window, clamped as above, row by row.
    int wx0 = max( dxLo, GLASS_WINDOW_DX_LO ), wy0 = max( dyLo, GLASS_WINDOW_DY_LO );
    int wCols = max( min( dxHi, GLASS_WINDOW_DX_HI ) - wx0 + 1, 0 );
    int cells = count < 0 ? wCols * max( min( dyHi, GLASS_WINDOW_DY_HI ) - wy0 + 1, 0 ) : 0;
    // A list is in height order: its pixels stop at the first shard they are on.
    for ( int e = 0; e < listed + cells && !( found && count >= 0 ); e++ ) {
        int dx, dy;
        float reach = 1e18;
        if ( e < listed ) {
            int entry = int( e < 2 ? ( e == 0 ? head.z : head.w ) : tail[clamp( e - 2, 0, 3 )] );
            int r;
            binEntryParts( entry, dx, dy, r );
            if ( r < GLASS_NO_REACH ) reach = float( r ) * S / float( GLASS_REACH_STEPS );
        } else {
            int w = e - listed;
            // w / wCols in floats, exact at these sizes: a software rasteriser divides integers lane by lane.
            int row = int( ( float( w ) + 0.5 ) / float( max( wCols, 1 ) ) );
            dy = wy0 + row;
            dx = wx0 + w - wCols * row;
        }
        if ( dy < dyLo || dy > dyHi || dx < dxLo || dx > dxHi ) continue;

        vec2 id = pc + vec2( float( dx ), float( dy ) );
        vec4 A, B;
        if ( !shardNear( id, P, S, A, B ) ) continue;
        vec2 c = A.xy;
        vec2 seed = B.xy;
        float age = B.z, rot = A.z, tilt = A.w;
        vec2 l = unmoved( P, c, rot, tilt );
        // Farther from the seed than any point of its cell: the pixel is not on this shard.
        if ( dot( l, l ) > reach * reach ) continue;

        // Older shards lie on top; on equal height the first one met stays.
        float z = shardHeight( age, B.w );
        if ( z <= bestZ ) continue;

        // A shard at rest takes P itself. Every candidate that gets here pays the cell search, those at rest too
        // (the same answer for each): keeping the answer for P in a loop of at most one turn cost a software
        // rasteriser more than the search, as it runs such a loop's body whatever the condition says.
        vec2 q = age <= 0.0 ? P : seed + l;
        float edge;
        vec2 cell = cellOf( q, S, edge );
        if ( cell != id ) continue;  // the pixel is not on this shard
        bestZ = z;
        found = true;
        best = vec4( q, edge, age );
        bestMotion = vec2( rot, tilt );
        bestId = id;
    }
    if ( found ) {
        vec4 C = shardLook( bestId );
        res = shardColour( best.xy, best.z, best.w, C.w, bestMotion.x, bestMotion.y, C.xyz, content, px );
    }
    fragColor = safePM( res );
}
