#version 410 core
// input_stab.frag.glsl: recursive temporal filter on the alpha of the input picture.
// in  uv         0..1 over the whole hardware area of the input (no maxUV)
// out fragColor  premultiplied stabilised picture
// Alpha moves towards the new frame by at least amin and takes over jumps of 0.45 or more at once; the
// colour comes from the new frame wherever it has coverage, else from the history.
uniform sampler2D inputTexture;  // host input, premultiplied
uniform sampler2D prevTex;       // previous result, premultiplied
uniform float amin;              // minimum blend towards the new frame, time-corrected
uniform float warm;              // 0 while the history is not yet valid

in vec2 uv;
out vec4 fragColor;

void main()
{
    vec4 c = texture(inputTexture, uv);
    vec4 p = texture(prevTex, uv);
    // During warm-up the history is stale or was never written, so neither its alpha nor its colour is used.
    bool history = warm > 0.5;
    float k = clamp(amin + smoothstep(0.1, 0.45, abs(c.a - p.a)), 0.0, 1.0);
    float alpha = history ? mix(p.a, c.a, k) : c.a;
    vec3 straight = vec3(0.0);
    if (c.a > 0.02) {
        straight = c.rgb / c.a;
    } else if (history && p.a > 1e-3) {
        // A pixel that has just become transparent keeps its last colour while its alpha fades.
        straight = p.rgb / p.a;
    }
    fragColor = vec4(straight * alpha, alpha);
}
