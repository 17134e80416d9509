#version 410 core
// blur.frag.glsl: one axis of the two separable Gaussian blurs of the subject mask.
// in  uv         0..1 over the analysis field, y up
// out fragColor  r = mask (passed through), g = small blur, b = wide blur, a = luma (passed through)
// The horizontal pass (passIndex 0) blurs r into g and b; the vertical pass (passIndex 1) blurs g and b
// themselves, so both results are two-dimensional Gaussians of the mask.
uniform sampler2D src;
uniform vec2 dir;         // one texel step along the blur axis, in uv
uniform float passIndex;  // 0 = horizontal, 1 = vertical

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture(src, uv);
    bool hor = passIndex < 0.5;

    // Small kernel: sigma 2 texels, 9 taps.
    float small = 0.0;
    float smallWeight = 0.0;
    for (int i = -4; i <= 4; ++i) {
        float w = exp(-float(i * i) / 8.0);
        vec4 t = texture(src, uv + dir * float(i));
        small += w * (hor ? t.r : t.g);
        smallWeight += w;
    }

    // Wide kernel: 15 taps 3 texels apart, sigma 4 taps (about 12 texels), reaching +-21 texels.
    float wide = 0.0;
    float wideWeight = 0.0;
    for (int i = -7; i <= 7; ++i) {
        float w = exp(-float(i * i) / 32.0);
        vec4 t = texture(src, uv + dir * float(i) * 3.0);
        wide += w * (hor ? t.r : t.b);
        wideWeight += w;
    }

    fragColor = vec4(c.r, small / smallWeight, wide / wideWeight, c.a);
}
