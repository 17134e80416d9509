#version 410 core
// inertia_lowpass.frag.glsl: nine-tap low-pass of the spring displacement, once per frame for big outputs.
// in  uv         0..1 over the analysis field, y up
// out fragColor  rg = low-passed displacement (uv units), b = 0, a = 1
uniform sampler2D physTex;  // newest physField: displacement in ba
uniform float aspYX;        // host viewport height / width: keeps the tap disc round on screen

in vec2 uv;
out vec4 fragColor;

void main()
{
    // Taps on a golden-angle spiral of radius 0.04; the centre counts twice.
    vec2 sum = vec2(0.0);
    float weight = 0.0;
    for (int k = 0; k < 9; ++k) {
        float an = 2.39996 * float(k);
        float radius = k == 0 ? 0.0 : 0.04 * sqrt(float(k) / 8.0);
        vec2 offset = vec2(cos(an) * radius * aspYX, sin(an) * radius);
        float w = k == 0 ? 2.0 : 1.0;
        sum += texture(physTex, clamp(uv + offset, 0.0, 1.0)).ba * w;
        weight += w;
    }
    fragColor = vec4(sum / weight, 0.0, 1.0);
}
