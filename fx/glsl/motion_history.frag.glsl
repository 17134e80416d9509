#version 410 core
// motion_history.frag.glsl: where the picture moves, with a fading, spreading trail.
// in  uv         0..1 over the analysis field, y up
// out fragColor  r = history, g = raw motion of this frame, b = luma of this frame (next frame's reference), a = 1
uniform sampler2D inputTexture;  // the frame's source picture, premultiplied
uniform sampler2D prevTex;       // previous output of this pass
uniform vec2 maxUV;              // picture width / hardware width, picture height / hardware height
uniform vec2 fieldTexel;         // 1 / field size
uniform float sens;              // 0..1, more sensitive as it grows
uniform float decay;             // per-frame decay of the history, already time-corrected
uniform float warm;              // 0 while the stored luma is not yet a real frame

in vec2 uv;
out vec4 fragColor;

float fxLum(vec3 x)
{
    return dot(x, vec3(0.299, 0.587, 0.114));
}

void main()
{
    vec2 o = fieldTexel * 0.25;
    float lc = 0.25 * (fxLum(texture(inputTexture, clamp(uv + vec2(-o.x, -o.y), 0.0, 1.0) * maxUV).rgb) +
                       fxLum(texture(inputTexture, clamp(uv + vec2(o.x, -o.y), 0.0, 1.0) * maxUV).rgb) +
                       fxLum(texture(inputTexture, clamp(uv + vec2(-o.x, o.y), 0.0, 1.0) * maxUV).rgb) +
                       fxLum(texture(inputTexture, clamp(uv + vec2(o.x, o.y), 0.0, 1.0) * maxUV).rgb));
    vec4 p = texture(prevTex, uv);
    float thr = mix(0.14, 0.012, sens);
    float raw = smoothstep(thr, thr * 2.5 + 0.02, abs(lc - p.b)) * warm;
    // Spreading to the four neighbours makes moving limbs read as solid regions and lets trails blur out.
    float nb = 0.25 * (texture(prevTex, uv + vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv - vec2(fieldTexel.x, 0.0)).r +
                       texture(prevTex, uv + vec2(0.0, fieldTexel.y)).r +
                       texture(prevTex, uv - vec2(0.0, fieldTexel.y)).r);
    float hist = max(raw, mix(p.r, nb, 0.5) * decay);
    fragColor = vec4(hist, raw, lc, 1.0);
}
