// ---------------------------------------------------------------- VexaFX main wrapper
// Sets fxUV (riding the body's spring when Inertia > 0), runs the effect, then applies the
// optional 3D look and the motion reveal to its premultiplied output.
void main()
{
    vec2 uv0 = i_uv / maxUV;
    fxUV = i_uv;
    fxUV0 = i_uv;

#if FX_GENERIC_INERTIA
    if ( Inertia > 0.0 ) {
        vec2 Dm;
        if ( fxInertiaPre > 0.5 ) {
            Dm = texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg;  // low-passed once this frame
        } else {
            // Nine taps on a golden-angle spiral, the same pattern as the low-pass program.
            vec2 sum = vec2( 0.0 );
            float aspYX = resolution.y / max( resolution.x, 1.0 );
            for ( int k = 0; k < 9; k++ ) {
                float an = 2.39996 * float( k );
                float rr = k == 0 ? 0.0 : 0.04 * sqrt( float( k ) / 8.0 );
                vec2 o = vec2( cos( an ) * rr * aspYX, sin( an ) * rr );
                sum += inertiaD( uv0 + o ) * ( k == 0 ? 2.0 : 1.0 );
            }
            Dm = sum / 10.0;
        }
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
