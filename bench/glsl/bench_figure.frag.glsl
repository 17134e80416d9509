#version 410 core
// bench_figure.frag.glsl: the glass+debris input: a walking figure over transparency, premultiplied as a
// host hands it in. It walks to and fro across the frame (8 s per round trip, about 2 field texels per 60 Hz
// frame at the centre) and swings its arms and legs once a second. Lengths in picture heights.
uniform vec2 resolution;
uniform float t;  // host seconds
in vec2 uv;
out vec4 fragColor;

float capsule( vec2 p, vec2 a, vec2 b, float r )
{
    vec2 pa = p - a, ba = b - a;
    float h = clamp( dot( pa, ba ) / dot( ba, ba ), 0.0, 1.0 );
    return length( pa - ba * h ) - r;
}

// The end of a limb of `len` hanging from `from`, turned by `angle` (0 = straight down).
vec2 limb( vec2 from, float len, float angle ) { return from + len * vec2( sin( angle ), -cos( angle ) ); }

// Lays `colour` over c where the signed distance d is negative, with a one-pixel edge.
void over( inout vec4 c, vec3 colour, float d, float pixel )
{
    float a = clamp( 0.5 - d / pixel, 0.0, 1.0 );
    c = vec4( colour * a, a ) + c * ( 1.0 - a );
}

void main()
{
    float aspect = resolution.x / resolution.y;
    float pixel = 1.0 / resolution.y;
    vec2 p = uv * vec2( aspect, 1.0 );
    float cx = aspect * ( 0.5 + 0.3 * sin( 6.2831853 * t / 8.0 ) );
    float swing = sin( 6.2831853 * t );
    vec2 hip = vec2( cx, 0.42 ), shoulder = vec2( cx, 0.66 ), head = vec2( cx, 0.78 );
    vec2 kneeA = limb( hip, 0.15, 0.45 * swing ), kneeB = limb( hip, 0.15, -0.45 * swing );
    vec2 footA = limb( kneeA, 0.15, 0.45 * swing - 0.25 * max( 0.0, -swing ) );
    vec2 footB = limb( kneeB, 0.15, -0.45 * swing - 0.25 * max( 0.0, swing ) );
    vec2 elbowA = limb( shoulder, 0.12, -0.5 * swing ), handA = limb( elbowA, 0.12, 0.3 - 0.5 * swing );
    vec2 elbowB = limb( shoulder, 0.12, 0.5 * swing ), handB = limb( elbowB, 0.12, 0.3 + 0.5 * swing );
    vec4 c = vec4( 0.0 );
    over( c, vec3( 0.12, 0.22, 0.55 ), capsule( p, hip, kneeB, 0.04 ), pixel );
    over( c, vec3( 0.12, 0.22, 0.55 ), capsule( p, kneeB, footB, 0.035 ), pixel );
    over( c, vec3( 0.95, 0.74, 0.60 ), capsule( p, shoulder, elbowB, 0.034 ), pixel );
    over( c, vec3( 0.95, 0.74, 0.60 ), capsule( p, elbowB, handB, 0.03 ), pixel );
    bool stripe = mod( ( p.y - hip.y ) * 30.0 + 10.0, 2.0 ) < 1.0;
    over( c, stripe ? vec3( 0.92, 0.18, 0.20 ) : vec3( 0.98, 0.82, 0.15 ), capsule( p, hip, shoulder, 0.065 ), pixel );
    over( c, vec3( 0.95, 0.76, 0.62 ), length( p - head ) - 0.07, pixel );
    over( c, vec3( 0.25, 0.14, 0.08 ), max( length( p - head ) - 0.066, head.y + 0.015 - p.y ), pixel );
    over( c, vec3( 0.16, 0.28, 0.65 ), capsule( p, hip, kneeA, 0.04 ), pixel );
    over( c, vec3( 0.16, 0.28, 0.65 ), capsule( p, kneeA, footA, 0.035 ), pixel );
    over( c, vec3( 0.97, 0.78, 0.64 ), capsule( p, shoulder, elbowA, 0.034 ), pixel );
    over( c, vec3( 0.97, 0.78, 0.64 ), capsule( p, elbowA, handA, 0.03 ), pixel );
    fragColor = c;
}
