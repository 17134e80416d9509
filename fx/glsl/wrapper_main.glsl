// ---------------------------------------------------------------- VexaFX main wrapper
// Sets fxUV (riding the body's spring when Inertia > 0), runs the effect, then applies the
// optional 3D look and the motion reveal to its premultiplied output.

// Tap k of the nine on a golden-angle spiral (angle 2.39996 k, radius 0.04 sqrt( k / 8 )): x and y of the offset
// before the squeeze across, and the weight (2 for the centre). The offsets are written out, each the formula's
// value rounded to single precision (what a compiler folds the formula to): a table indexed by the turn costs a
// software rasteriser far more than these selects.
vec3 fxInertiaTap( int k )
{
    return k == 0 ? vec3( 0.0, 0.0, 2.0 ) :
           k == 1 ? vec3( -0.0104279397, 0.00955290813, 1.0 ) :
           k == 2 ? vec3( 0.00174838735, -0.0199234318, 1.0 ) :
           k == 3 ? vec3( 0.0149038341, 0.0194390267, 1.0 ) :
           k == 4 ? vec3( -0.0278519653, -0.00492625404, 1.0 ) :
           k == 5 ? vec3( 0.0266816057, -0.0169732682, 1.0 ) :
           k == 6 ? vec3( -0.00899231713, 0.0334535241, 1.0 ) :
           k == 7 ? vec3( -0.0172462873, -0.033204902, 1.0 ) :
           vec3( 0.0375731997, 0.013720586, 1.0 );
}

void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;

#if FX_GENERIC_INERTIA
    if ( Inertia > 0.0 ) {
        // inertiaField is the spring displacement itself (ba), taken by nine taps, or on big outputs the same
        // low-passed once this frame (fxInertiaPre: rg), taken by one tap at the pixel. One loop for both: a
        // software rasteriser runs both sides of an if, so a second texture read beside the loop would cost every
        // pixel.
        bool pre = fxInertiaPre > 0.5;
        int taps = pre ? 1 : 9;
        // Where the still tiles say that no tap can read a displacement of the no-shift threshold (0.0015 below,
        // with room for the filter's rounding), the shift is zero whatever the taps read, so they are not taken.
        // A software rasteriser leaves a loop after the turn in which the last pixel of its group left it: a
        // group of still pixels pays for one turn of the tap loop instead of nine taps.
        if ( !pre && fxStillTiles.x > 0.0 ) {
            ivec2 tile = ivec2( floor( uv0 / ( 8.0 * fieldTexel ) ) );
            if ( texelFetch( inertiaStill, clamp( tile, ivec2( 0 ), ivec2( fxStillTiles ) - 1 ), 0 ).r < 0.00149 )
                taps = 0;
        }
        vec2 sum = vec2( 0.0 );
        float aspYX = resolution.y / max( resolution.x, 1.0 );
        for ( int k = 0; k < taps; k++ ) {
            vec3 tap = fxInertiaTap( k );
            vec2 o = vec2( tap.x * aspYX, tap.y );
            vec4 t = texture( inertiaField, clamp( uv0 + o, 0.0, 1.0 ) );
            sum += ( pre ? t.rg : t.ba ) * ( pre ? 1.0 : tap.z );
        }
        vec2 Dm = pre ? sum : sum / 10.0;
        float dl = length( Dm );
        if ( dl > 0.02 ) Dm *= 0.02 / dl;
        Dm *= smoothstep( 0.0015, 0.005, dl );  // no micro-jitter at rest
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif

    fxMainVexa();

#if FX_MAKE_3D
    if ( Studio_3D > 0.001 ) {
        // The relief's colour boost can lift colour above coverage: guard it like any effect output.
        fragColor = safePM( make3DPM( fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7 ) );
    }
#endif

#if FX_MOTION_REVEAL
    if ( Motion_Mode > 0.5 && Motion > 0.001 ) {
        // The reveal field is laid out like the host texture, hence i_uv rather than uv0.
        float mv = smoothstep( 0.02, 0.5, texture( revealField, i_uv ).r );
        fragColor = mix( srcPM( uv0 ), fragColor, mix( 1.0, mv, Motion ) );
    }
#endif
}
