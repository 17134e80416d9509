#version 410 core
// physics.frag.glsl: body velocity from optical flow on the mask field, and the inertial spring it drives.
// in  uv         0..1 over the analysis field, y up
// out springOut  (spring velocity xy, soft mask, luma) for physVTex
//     bodyOut    (body velocity xy, spring displacement xy) for physField
// One draw writes both (two colour attachments): they share every term.
// Velocities are in uv units per second (within +-4), displacements in uv units (within +-0.08).
uniform sampler2D fieldTex;  // stabilised mask field of this frame
uniform sampler2D physTex;   // previous physField: velocity rg, displacement ba
uniform sampler2D physVTex;  // previous physVTex: spring velocity rg, soft mask b and luma a of that frame
uniform vec2 fieldTexel;     // 1 / field size
uniform float dt;            // frame step, seconds
uniform float warm;          // 0 while the history is not yet valid: everything written is zero
uniform float inertia;       // how strongly the body's acceleration drives the spring

in vec2 uv;
layout(location = 0) out vec4 springOut;
layout(location = 1) out vec4 bodyOut;

// The tracked signal: soft mask plus some luma.
float sigNow(vec2 q)
{
    vec4 f = texture(fieldTex, q);
    return 0.75 * f.g + 0.25 * f.a;
}

float sigPrev(vec2 q)
{
    vec4 v = texture(physVTex, q);
    return 0.75 * v.b + 0.25 * v.a;
}

void main()
{
    vec2 e = fieldTexel;
    vec4 F = texture(fieldTex, uv);
    vec4 Pp = texture(physTex, uv);
    vec4 Vp = texture(physVTex, uv);

    // Lucas-Kanade sums over a 5 x 5 window, 1.5 texels apart.
    float sxx = 0.0, sxy = 0.0, syy = 0.0, sxt = 0.0, syt = 0.0;
    for (int j = -2; j <= 2; ++j) {
        for (int i = -2; i <= 2; ++i) {
            vec2 q = uv + vec2(float(i), float(j)) * e * 1.5;
            vec2 g = vec2(sigNow(q + vec2(e.x, 0.0)) - sigNow(q - vec2(e.x, 0.0)),
                          sigNow(q + vec2(0.0, e.y)) - sigNow(q - vec2(0.0, e.y))) / (2.0 * e);
            float t = (sigNow(q) - sigPrev(q)) / dt;
            float w = exp(-float(i * i + j * j) * 0.25);
            sxx += g.x * g.x * w;
            sxy += g.x * g.y * w;
            syy += g.y * g.y * w;
            sxt += g.x * t * w;
            syt += g.y * t * w;
        }
    }

    // Regularised solve.
    float tr = sxx + syy;
    float lam = tr * 0.02 + 0.001;
    float det = (sxx + lam) * (syy + lam) - sxy * sxy;
    vec2 vn = -vec2((syy + lam) * sxt - sxy * syt, (sxx + lam) * syt - sxy * sxt) / max(det, 1e-6);
    vn = clamp(vn, -4.0, 4.0);
    vn *= smoothstep(0.03, 0.09, length(vn));  // keying and sensor noise is not motion

    // Measured flow only counts where there is structure to track.
    float c = smoothstep(20.0, 200.0, tr) * warm;

    // Neighbour velocity, weighted towards texels inside the body.
    vec2 nbrSum = vec2(0.0);
    float nbrWeight = 0.0;
    for (int k = 0; k < 8; ++k) {
        float an = 6.2831853 * float(k) / 8.0;
        vec2 q = uv + vec2(cos(an), sin(an)) * e * 2.5;
        float w = 0.3 + texture(fieldTex, q).g;
        nbrSum += texture(physTex, q).rg * w;
        nbrWeight += w;
    }
    vec2 nbr = nbrSum / nbrWeight;

    // The body keeps its velocity longer than empty space.
    float keep = exp(-dt * mix(4.0, 1.5, smoothstep(0.3, 0.7, F.g)));
    vec2 vel = mix(mix(nbr, Pp.rg, 0.35) * keep, vn, c * 0.6) * warm;

    // Damped spring driven against the acceleration: stiffness 101 (about 1.6 Hz), damping ratio 0.35.
    vec2 acc = clamp((vel - Pp.rg) / dt, -6.0, 6.0);
    const float stiffness = 101.0;
    float damping = 2.0 * 0.35 * sqrt(stiffness);
    vec2 sv = Vp.rg + (-stiffness * Pp.ba - damping * Vp.rg - acc * 3.0 * inertia) * dt;
    vec2 D = clamp(Pp.ba + sv * dt, -0.08, 0.08);

    springOut = vec4(sv * warm, F.g, F.a);
    bodyOut = vec4(vel, D * warm);
}
