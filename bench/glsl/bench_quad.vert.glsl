#version 410 core
// bench_quad.vert.glsl: the full-output quad as a 4-vertex strip from gl_VertexID; uv 0..1, y up.
out vec2 uv;
void main()
{
    vec2 p = vec2( float( gl_VertexID & 1 ), float( gl_VertexID >> 1 ) );
    uv = p;
    gl_Position = vec4( 2.0 * p - 1.0, 0.0, 1.0 );
}
