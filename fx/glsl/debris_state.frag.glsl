#version 410 core
// debris_state.frag.glsl: one step of the kPieces-piece debris simulation.
// Drawn four times per frame over a kPieces x 1 viewport; every draw computes the whole new state of piece
// i = int(gl_FragCoord.x) and writes the quarter chosen by `stage`:
//   0: s0 = (pos.x, pos.y, vel.x, vel.y)      positions in frame uv, y up; velocities in uv / s
//   1: s1 = (life, grav, ang, spin)            life 1 at birth, <= 0 dead; grav in frame heights / s^2
//   2: s2 = (size, phase, spawned, lifeS)      size = half-size in frame heights; spawned 1 in the birth frame
//   3: s3 = (z, vz, tilt, tspd)                depth offset, negative towards the camera
// The update is closed-form (exponential drag), so the motion does not depend on the frame rate.
// needs debris_view.glsl, put before this text
uniform sampler2D fxTex;      // unit 0: effect output of this frame, premultiplied
uniform sampler2D s0Tex;      // unit 1: current state
uniform sampler2D s1Tex;      // unit 2
uniform sampler2D s2Tex;      // unit 3
uniform sampler2D physTex;    // unit 4: body velocity field, rg = uv / s
uniform sampler2D fieldTex;   // unit 5: mask field, r = mask, g = small blur, b = wide blur
uniform sampler2D motionTex;  // unit 6: motion history (r), or the mask field again without motion
uniform sampler2D s3Tex;      // unit 7
uniform float useMotion;      // 1 = motionTex holds the motion history
uniform float dt;             // frame step, s
uniform float amount;         // `Debris`
uniform float inertia;        // `Inertia`
uniform float seed;           // per-frame random seed
uniform float stage;          // which quarter of the state this draw writes
uniform float aspect;         // frame width / height

// Material (one preset row; mCollide already scaled by `Collide`, mFloor = `Ground`): the uniforms of the
// material fields the state program reads (DebrisMaterials.h), declared before this text.

in vec2 uv;
out vec4 fragColor;

float h21(vec2 p)
{
    p = fract(p * vec2(123.34, 456.21));
    p += dot(p, p + 45.32);
    return fract(p.x * p.y);
}

// Wide-blur channel of the mask field: its gradient points into the subject.
vec2 wideGrad(vec2 q)
{
    const float st = 0.004;
    return vec2(texture(fieldTex, q + vec2(st, 0.0)).b - texture(fieldTex, q - vec2(st, 0.0)).b,
                texture(fieldTex, q + vec2(0.0, st)).b - texture(fieldTex, q - vec2(0.0, st)).b);
}

void main()
{
    int i = int(gl_FragCoord.x);
    float fi = float(i);
    vec4 S0 = texelFetch(s0Tex, ivec2(i, 0), 0);
    vec4 S1 = texelFetch(s1Tex, ivec2(i, 0), 0);
    vec4 S2 = texelFetch(s2Tex, ivec2(i, 0), 0);
    vec4 S3 = texelFetch(s3Tex, ivec2(i, 0), 0);

    vec2 pos = S0.xy;
    vec2 vel = S0.zw;
    float life = S1.r;
    float grav = S1.g;
    float ang = S1.b;
    float spin = S1.a;
    float size = S2.r;
    float phase = S2.g;
    float spawned = 0.0;
    float lifeS = S2.a > 0.1 ? S2.a : 1.0;
    float z = S3.r;
    float vz = S3.g;
    float tilt = S3.b;
    float tspd = S3.a;

    if (life > 0.0) {
        // Drag: bigger pieces are heavier for their area and fall clearly faster.
        float sizeMid = 0.5 * (mSizeMin + mSizeMax);
        float tau = max(mTau * clamp(size / max(sizeMid, 1e-4), 0.35, 2.8), 1e-5);
        float k = exp(-dt / tau);

        // Exact solution of linear drag towards the terminal velocity gv.
        vec2 gv = vec2(0.0, -grav * tau);
        vec2 vPrev = vel;
        vel = gv + (vPrev - gv) * k;
        vel += vec2(h21(vec2(fi, seed)) - 0.5, h21(vec2(seed, fi + 5.0)) - 0.5) * mTurb * vec2(1.0 / aspect, 1.0) *
               sqrt(dt) * 4.0;
        // The turbulence kick does not enter this frame's position.
        pos += gv * dt + (vPrev - gv) * tau * (1.0 - k);

        float age = (1.0 - life) * mLife;

        // The subject: only pieces at its depth, and not in their first moments.
        if (mCollide > 0.0 && age > 0.08 && abs(z) < 0.28) {
            vec4 F = texture(fieldTex, pos);
            if (F.r > 0.5) {
                vec2 gn = wideGrad(pos);
                vec2 gP = vec2(gn.x / aspect, gn.y);
                float gl = length(gP);
                if (gl > 1e-6) {
                    vec2 n = -gP / gl;
                    vec2 vP = vec2(vel.x * aspect, vel.y);
                    vec2 bP = texture(physTex, pos).rg * 1.6;
                    bP.x *= aspect;
                    vec2 vr = vP - bP;
                    float vn = dot(vr, n);
                    if (vn < 0.0) {
                        vec2 vt = vr - vn * n;
                        float r = mRest * mCollide;
                        float fr = mFric * mCollide;
                        vr = -r * vn * n + vt * (1.0 - fr);
                        spin += (vt.x * n.y - vt.y * n.x) * 40.0 * fr;  // grazing hits make it tumble
                        tspd += abs(vn) * 6.0 * fr;
                        vP = bP + vr;
                        vel = vec2(vP.x / aspect, vP.y);
                    }
                    float pen = max((F.g - 0.5) * 0.03, 0.0) + 0.004;
                    pos += vec2(n.x / aspect, n.y) * pen * mCollide;
                }
            }
        }

        // Floor.
        if (mFloor > 0.5 && mCollide > 0.0 && grav > 0.05) {
            float fy = kFloorY + size * 0.5;
            if (pos.y < fy) {
                pos.y = fy;
                if (vel.y < 0.0) {
                    vel.y = -vel.y * mRest;
                    if (vel.y < 0.06) vel.y = 0.0;  // settled
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tspd *= 0.3;
                }
                vel.x *= exp(-dt * 6.0 * mFric);  // sliding friction
                tilt = mix(tilt, floor(tilt / 3.14159 + 0.5) * 3.14159, 0.25);  // lies down flat
            }
        }

        // Side walls; there is no ceiling.
        if (mCollide > 0.0) {
            if (pos.x < 0.0 && vel.x < 0.0) {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if (pos.x > 1.0 && vel.x > 0.0) {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        vz *= k;
        z = clamp(z + vz * dt, -1.1, 3.0);

        ang += spin * dt;
        spin *= exp(-dt / 1.5);
        tilt += tspd * dt;
        tspd *= exp(-dt / 2.0);

        life -= dt / max(mLife * lifeS, 1e-4);

        if (pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35) life = 0.0;
    } else if (h21(vec2(fi, seed)) < min(amount * 0.6 * mSpawn, 0.95)) {
        // A free slot tries up to 24 random points and takes the first that passes.
        for (int j = 0; j < 24; ++j) {
            float fj = float(j);
            vec2 c = vec2(h21(vec2(fi * 1.37 + fj, seed * 1.1)), h21(vec2(fj * 2.11 + fi, seed * 1.7 + 3.0)));
            vec2 bv = texture(physTex, c).rg * 1.6;
            float spd = length(bv * vec2(aspect, 1.0));
            float edge = 1.0 - abs(texture(fieldTex, c).b - 0.5) * 2.0;  // 1 on the outline
            float mot = useMotion > 0.5 ? texture(motionTex, c).r : 1.0;
            if (edge < 0.35 || mot < 0.3 || texture(fxTex, c).a < 0.6) continue;

            vec2 gn = wideGrad(c);
            float gnl = length(gn);
            vec2 nout = gnl > 1e-5 ? -gn / gnl : vec2(0.0);
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if (spd < 0.15 && !drip) continue;
            if (drip && h21(vec2(fi + 3.0, seed * 2.3)) > 0.25) continue;

            vec4 hh = vec4(h21(vec2(fi, seed + 7.0)), h21(vec2(fi + 9.0, seed)), h21(vec2(seed, fi * 3.0)),
                           h21(vec2(seed * 0.7, fi + 11.0)));
            float strong = smoothstep(0.15, 1.2, spd);
            vec2 inherited = bv * mInherit * inertia;

            pos = c;
            z = 0.0;
            life = 1.0;
            ang = 0.0;
            tilt = 0.0;
            if (drip) {
                vel = vec2(0.0, -0.05);
                vz = 0.0;
            } else {
                vel = inherited + nout * (mPop * (0.6 + 0.8 * hh.z) * (0.5 + strong)) * vec2(1.0 / aspect, 1.0) * inertia +
                      (hh.xy - 0.5) * vec2(0.14 / aspect, 0.14) * (0.5 + strong);
                vz = (hh.w - 0.5) * 2.0 * (mPop * 1.8 + 0.15) * (0.4 + strong) * inertia;
            }
            grav = (mG >= 0.0 && mG < 0.5) ? 0.02 + 0.12 * hh.x : mG * (0.8 + 0.4 * hh.x);
            spin = (hh.y - 0.5) * 2.0 * mSpin * (0.5 + strong);
            tspd = (hh.z - 0.5) * 2.0 * (mSpin * 1.2 + 0.4) * (0.4 + strong);

            // Violent moves give bigger chunks (or smaller drops), with a wide log-normal spread.
            float sMid = 0.5 * (mSizeMin + mSizeMax);
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = mix(sMid, target, strong * abs(mSizeBy)) * (0.65 + 0.7 * hh.z);
            size *= exp((hh.w - 0.5) * 1.9);
            size = clamp(size, mSizeMin * 0.4, mSizeMax * 2.0);

            // Light pieces are flung harder, heavy ones lag.
            float massK = clamp(size / max(sMid, 1e-4), 0.4, 2.5);
            if (!drip) vel = (vel - inherited) / sqrt(massK) + inherited * (0.7 + 0.6 * fract(hh.y * 5.3));

            lifeS = 0.6 + 0.8 * fract(hh.x * 7.31 + hh.w);
            phase = hh.x * 97.0;
            spawned = 1.0;
            break;
        }
    }

    if (stage < 0.5)
        fragColor = vec4(pos, vel);
    else if (stage < 1.5)
        fragColor = vec4(max(life, 0.0), grav, ang, spin);
    else if (stage < 2.5)
        fragColor = vec4(size, phase, spawned, lifeS);
    else
        fragColor = vec4(z, vz, tilt, tspd);
}
