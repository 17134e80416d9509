#version 410 core
// mask.frag.glsl: reduces the input picture to the raw subject field.
// in  uv         0..1 over the analysis field, y up
// out fragColor  r = subject mask averaged over the texel's footprint, g = b = 0,
//                a = luma weighted by coverage (straight luma times alpha), averaged
// maskMode: 0 = alpha, 1 = luma key at lumaKey (+-0.04 soft edge), 2 = the whole picture
uniform sampler2D inputTexture;  // premultiplied input
uniform vec2 maxUV;              // picture width / hardware width, picture height / hardware height
uniform vec2 fieldTexel;         // 1 / field size
uniform float maskMode;
uniform float lumaKey;

in vec2 uv;
out vec4 fragColor;

void main()
{
    // Four bilinear taps a quarter texel from the centre cover the texel's footprint in the larger input.
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4](vec2(-o.x, -o.y), vec2(o.x, -o.y), vec2(-o.x, o.y), vec2(o.x, o.y));
    int mode = int(maskMode + 0.5);
    float m = 0.0;
    float l = 0.0;
    for (int k = 0; k < 4; ++k) {
        vec4 c = texture(inputTexture, clamp(uv + taps[k], 0.0, 1.0) * maxUV);
        vec3 straight = c.a > 1e-4 ? c.rgb / c.a : vec3(0.0);
        float y = dot(straight, vec3(0.299, 0.587, 0.114));
        float mask = c.a;
        if (mode == 1) {
            // A transparent texel is never keyed in, whatever colour it carries.
            mask = smoothstep(lumaKey - 0.04, lumaKey + 0.04, y) * step(1e-4, c.a);
        } else if (mode == 2) {
            mask = 1.0;
        }
        m += mask;
        l += y * c.a;
    }
    fragColor = vec4(m * 0.25, 0.0, 0.0, l * 0.25);
}
