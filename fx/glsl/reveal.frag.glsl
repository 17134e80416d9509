#version 410 core
// reveal.frag.glsl: where the stabilised input changed between two frames, with a fading trail.
// in  uv         0..1 over the stabilised input (host texture layout)
// out fragColor  r = history, g = raw motion of this frame, b = 0, a = 1
uniform sampler2D curTex;   // newest stabilised input
uniform sampler2D prevTex;  // stabilised input of the previous frame
uniform sampler2D histTex;  // previous output of this pass
uniform vec2 texel;         // 1 / target size
uniform float thr;          // change threshold on luma (and 0.8 x alpha)
uniform float decay;        // per-frame decay of the history, already time-corrected
uniform float warm;         // 0 while either input or the history is not yet valid

in vec2 uv;
out vec4 fragColor;

float fxLum(vec3 x)
{
    return dot(x, vec3(0.299, 0.587, 0.114));
}

float changed(vec2 q)
{
    vec4 c = texture(curTex, q);
    vec4 p = texture(prevTex, q);
    return step(thr, max(abs(fxLum(c.rgb) - fxLum(p.rgb)), abs(c.a - p.a) * 0.8));
}

void main()
{
    float n = 0.0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            n += changed(uv + vec2(float(i), float(j)) * texel);
        }
    }
    // Isolated changed pixels are noise; three or more of nine start to count, five or more count fully.
    float raw = smoothstep(2.5, 5.0, n) * warm;
    vec2 dx = vec2(2.0 * texel.x, 0.0);
    vec2 dy = vec2(0.0, 2.0 * texel.y);
    float hb = 0.5 * texture(histTex, uv).r +
               0.125 * (texture(histTex, uv + dx).r + texture(histTex, uv - dx).r +
                        texture(histTex, uv + dy).r + texture(histTex, uv - dy).r);
    // The reveal surface is not cleared when it is made, so its history only counts once warm.
    float h = max(raw, warm > 0.5 ? hb * decay : 0.0);
    fragColor = vec4(h, raw, 0.0, 1.0);
}
