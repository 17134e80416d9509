// Body velocity, inertial spring and inertia low-pass, against the formulas on the CPU, plus the behaviours:
// silence during warm-up, hard limits, and a spring that swings against a sharp start and overshoots back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "analysis_fixture.h"
#include "fx/analysis/AnalysisPasses.h"
#include "tests/inertia_reference.h"

namespace analysis_test {
namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kStiffness = 101.0f;

// The spring step of one texel: previous velocity and displacement (Pp), previous spring velocity (Vp), new
// body velocity; returns (spring velocity, displacement) before the warm factor.
void SpringStep(const Rgba& pp, const Rgba& vp, float velX, float velY, const fx::PhysicsParams& p, float sv[2],
                float d[2])
{
    // Critical damping for unit mass is 2·sqrt(k), so a factor of 0.35 leaves the spring
    // underdamped and it overshoots: sqrt(101)·0.7 ≈ 7.03.
    const float damping = 2.0f * 0.35f * std::sqrt(kStiffness);
    const float vel[2] = {velX, velY};
    for (int i = 0; i < 2; ++i) {
        // acc is the body's acceleration per component: the change from the previous velocity (Pp
        // rg) to the new one, per second, clamped to ±6. For example, a start from 0 to 0.5 uv/s
        // at dt 1/60 gives 30, which is clamped to 6.
        const float acc = Clamp((vel[i] - pp[i]) / p.dt, -6, 6);
        // This is a semi-implicit Euler step of the spring velocity. The restoring force is -k
        // times the previous displacement (Pp ba), minus damping, minus 3·inertia·acc. That last
        // term pushes the displacement against the acceleration, and it vanishes when inertia is
        // 0.
        sv[i] = vp[i] + (-kStiffness * pp[2 + i] - damping * vp[i] - acc * 3.0f * p.inertia) * p.dt;
        // The displacement moves by the new spring velocity, not the old one, and is clamped to
        // ±0.08 uv. For example, 0.079 plus a positive step of 0.005 gives 0.08.
        d[i] = Clamp(pp[2 + i] + sv[i] * p.dt, -0.08f, 0.08f);
    }
}

// `out` 0: the spring target's texel, 1: the body target's.
Rgba BodyReference(const Pixels& field, const Pixels& phys, const Pixels& physV, int x, int y,
                   const fx::PhysicsParams& p, int out)
{
    const float u = CentreU(x, field.width), v = CentreU(y, field.height);
    const float ex = p.fieldTexelX, ey = p.fieldTexelY;
    // The motion signal is 0.75 of the field's g plus 0.25 of its a, so mask changes dominate luma
    // changes.
    auto sigNow = [&](float qu, float qv) {
        const Rgba f = field.Sample(qu, qv);
        return 0.75f * f.g + 0.25f * f.a;
    };
    // The previous frame's signal is read from the spring target's b and a, which hold last
    // frame's field g and a (see the return with out == 0).
    auto sigPrev = [&](float qu, float qv) {
        const Rgba s = physV.Sample(qu, qv);
        return 0.75f * s.b + 0.25f * s.a;
    };
    // F is this frame's field, Pp the previous body texel (velocity rg, displacement ba), and Vp
    // the previous spring texel (spring velocity rg, previous g/a in ba).
    const Rgba F = field.Sample(u, v), Pp = phys.Sample(u, v), Vp = physV.Sample(u, v);

    // These are the Lucas–Kanade structure tensor and mixed sums over a 5×5 window. Its taps are
    // 1.5 texels apart, so it reaches ±3 texels.
    float sxx = 0, sxy = 0, syy = 0, sxt = 0, syt = 0;
    for (int j = -2; j <= 2; ++j)
        for (int i = -2; i <= 2; ++i) {
            const float qu = u + i * ex * 1.5f, qv = v + j * ey * 1.5f;
            // Central differences divided by 2·texel size give gradients per uv, so the flow comes
            // out in uv per second once divided by dt.
            const float gx = (sigNow(qu + ex, qv) - sigNow(qu - ex, qv)) / (2 * ex);
            const float gy = (sigNow(qu, qv + ey) - sigNow(qu, qv - ey)) / (2 * ey);
            const float t = (sigNow(qu, qv) - sigPrev(qu, qv)) / p.dt;
            // The Gaussian weight is 1 at the centre and exp(-2) ≈ 0.135 at the corners (i = j =
            // 2).
            const float w = std::exp(-float(i * i + j * j) * 0.25f);
            sxx += gx * gx * w;
            sxy += gx * gy * w;
            syy += gy * gy * w;
            sxt += gx * t * w;
            syt += gy * t * w;
        }
    const float tr = sxx + syy;
    // Regularisation grows with texture strength (2% of the trace) plus 0.001, so a flat area with
    // a trace of 0 still gives det = 1e-6 rather than 0.
    const float lam = tr * 0.02f + 0.001f;
    const float det = (sxx + lam) * (syy + lam) - sxy * sxy;
    // This is Cramer's rule for [sxx+lam, sxy; sxy, syy+lam]·v = -[sxt; syt]. The determinant is
    // floored at 1e-6 before dividing.
    float vn[2] = {-((syy + lam) * sxt - sxy * syt) / std::max(det, 1e-6f),
                   -((sxx + lam) * syt - sxy * sxt) / std::max(det, 1e-6f)};
    vn[0] = Clamp(vn[0], -4, 4);
    vn[1] = Clamp(vn[1], -4, 4);
    // Flow slower than 0.03 uv/s is gated to exactly zero and flow above 0.09 passes unchanged.
    // The noise-floor test relies on this.
    const float gate = Smoothstep(0.03f, 0.09f, std::sqrt(vn[0] * vn[0] + vn[1] * vn[1]));
    vn[0] *= gate;
    vn[1] *= gate;
    // Confidence in the measured flow ramps in between a trace of 20 and 200 and is scaled by
    // warm, so warm 0 gives no measured flow at all.
    const float c = Smoothstep(20, 200, tr) * p.warm;

    // The previous velocities on a ring of 8 points 2.5 texels out are weighted by 0.3 plus the
    // mask g there. With non-negative g every weight is at least 0.3, so nbrW is at least 2.4.
    float nbr[2] = {0, 0}, nbrW = 0;
    for (int k = 0; k < 8; ++k) {
        const float an = kTwoPi * k / 8.0f;
        const float qu = u + std::cos(an) * ex * 2.5f, qv = v + std::sin(an) * ey * 2.5f;
        const float w = 0.3f + field.Sample(qu, qv).g;
        const Rgba s = phys.Sample(qu, qv);
        nbr[0] += s.r * w;
        nbr[1] += s.g * w;
        nbrW += w;
    }
    // Decay per second runs from 4 outside the body (g < 0.3) to 1.5 inside (g > 0.7). At dt 1/60,
    // keep is exp(-0.067) ≈ 0.936 outside and exp(-0.025) ≈ 0.975 inside.
    const float keep = std::exp(-p.dt * Mix(4.0f, 1.5f, Smoothstep(0.3f, 0.7f, F.g)));
    float vel[2];
    // History is taken 0.35 of the way from the neighbour mean toward the texel's own previous
    // velocity, then decayed and pulled toward the measured flow by c·0.6. Warm scales the result,
    // so warm 0 writes zero velocity.
    for (int i = 0; i < 2; ++i) vel[i] = Mix(Mix(nbr[i] / nbrW, Pp[i], 0.35f) * keep, vn[i], c * 0.6f) * p.warm;

    float sv[2], d[2];
    // The spring runs on the new velocity. Warm is applied only afterwards, to the spring velocity
    // and the displacement.
    SpringStep(Pp, Vp, vel[0], vel[1], p, sv, d);
    // The spring target keeps this frame's field g and a in ba, for the next frame's sigPrev.
    if (out == 0) return {sv[0] * p.warm, sv[1] * p.warm, F.g, F.a};
    return {vel[0], vel[1], d[0] * p.warm, d[1] * p.warm};
}

// Largest difference relative to max(1, |want|), so fast velocities and large spring speeds get half-float slack.
FrameDiff CompareRelative(const Pixels& got, const Pixels& want)
{
    // Both pictures are divided by the same factor, taken from want, so a want of 3 with a got of
    // 3.004 counts as a difference of about 0.0013.
    Pixels scaledGot = got, scaledWant = want;
    for (size_t i = 0; i < got.px.size(); ++i)
        for (int c = 0; c < 4; ++c) {
            const float s = std::max(1.0f, std::fabs(want.px[i][c]));
            scaledGot.px[i][c] /= s;
            scaledWant.px[i][c] /= s;
        }
    return DiffFrames(scaledGot, scaledWant);
}

struct PhysicsFixture {
    Pixels field, phys, physV;
};

// A soft body (Gaussian blob) that moved by (shiftX, shiftY) texels since the previous frame, over a luma ramp, with
// unrelated previous velocities, displacements and spring velocities.
PhysicsFixture MovingBlob(int w, int h, float shiftX = 0.6f, float shiftY = 0.3f)
{
    // The blob is centred on texel (30, 18) and falls to 1/e at about sqrt(50) ≈ 7 texels.
    auto blob = [](float x, float y) { return std::exp(-((x - 30) * (x - 30) + (y - 18) * (y - 18)) / 50.0f); };
    PhysicsFixture f;
    // Field g is the soft mask (the blob) and a is a luma ramp from 0 to 0.3 across the width.
    f.field = Pixels(w, h, [&](int x, int y) { return Rgba{0.9f, blob(x, y), 0.5f, 0.3f * x / w}; });
    // The previous signal is the blob and ramp sampled at x + shift. Its centre was at 29.4 for
    // the default 0.6, so the body moved 0.6 texels to the right.
    f.physV = Pixels(w, h, [&](int x, int y) {
        return Rgba{0.6f * (Hash01(x, y, 71) - 0.5f), 0.6f * (Hash01(x, y, 72) - 0.5f), blob(x + shiftX, y + shiftY),
                    0.3f * (x + shiftX) / w};
    });
    // Previous velocities lie within ±0.5 and displacements within ±0.03, unrelated to the blob.
    f.phys = Pixels(w, h, [](int x, int y) {
        return Rgba{Hash01(x, y, 73) - 0.5f, Hash01(x, y, 74) - 0.5f, 0.06f * (Hash01(x, y, 75) - 0.5f),
                    0.06f * (Hash01(x, y, 76) - 0.5f)};
    });
    return f;
}

// The three inputs as GL_RGBA16F field targets; `in` receives the half-float values the pass reads.
struct PhysicsTargets {
    fx::RenderTarget *field, *phys, *physV;
    PhysicsFixture in;
};

struct BodyCase {
    float dt, warm, inertia;
};

TEST_F(AnalysisGl, BodyProgramMatchesFormula)
{
    const int w = 64, h = 36;
    // The cases cover normal, fine and coarse time steps, inertia 0 (no acceleration drive) and
    // warm 0 (all motion written as zero).
    const BodyCase cases[] = {
        {1.0f / 60, 1, 1}, {1.0f / 240, 1, 0.5f}, {1.0f / 15, 1, 2}, {1.0f / 60, 1, 0}, {1.0f / 60, 0, 1},
    };
    const PhysicsFixture fixture = MovingBlob(w, h);
    fx::RenderTarget& field = Target(w, h);
    fx::RenderTarget& phys = Target(w, h);
    fx::RenderTarget& physV = Target(w, h);
    Fill(field, fixture.field);
    Fill(phys, fixture.phys);
    Fill(physV, fixture.physV);
    // The reference reads back the inputs so that it uses the half-float values the pass actually
    // samples, not the float fixture.
    const Pixels fieldIn = Read(field), physIn = Read(phys), physVIn = Read(physV);

    fx::PhysicsPass pass;
    ASSERT_TRUE(pass.Create());
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " warm " << c.warm << " inertia " << c.inertia);
        fx::PhysicsParams p;
        p.fieldTexelX = 1.0f / w;
        p.fieldTexelY = 1.0f / h;
        p.dt = c.dt;
        p.warm = c.warm;
        p.inertia = c.inertia;
        // Each case draws into fresh spring and body targets.
        fx::RenderTarget* out[2] = {&Target(w, h), &Target(w, h)};
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), *out[0], *out[1], field.Texture(), phys.Texture(), physV.Texture(), p));
        ExpectHostStateKept();
        for (int o = 0; o < 2; ++o) {
            SCOPED_TRACE(o == 0 ? "spring target" : "body target");
            const Pixels want =
                Pixels(w, h, [&](int x, int y) { return BodyReference(fieldIn, physIn, physVIn, x, y, p, o); });
            FrameDiff d = CompareRelative(Read(*out[o]), want);
            EXPECT_LE(d.largest, 2e-3f) << d.Describe();
        }
    }
    pass.Release();
}

// During warm-up the velocity, spring velocity and displacement written are exactly zero whatever the flow and
// the history say; the spring target still records this frame's soft mask and luma for the next frame.
TEST_F(AnalysisGl, BodyWarmUpWritesZeroMotion)
{
    const int w = 48, h = 27;
    PhysicsFixture f = MovingBlob(w, h);
    // Large previous velocities and displacements near the limit show that warm 0 ignores the
    // history entirely.
    for (Rgba& t : f.phys.px) t = Rgba{3.5f * (t.r > 0 ? 1 : -1), -2.0f, 0.07f, -0.05f};
    fx::RenderTarget& field = Target(w, h);
    fx::RenderTarget& phys = Target(w, h);
    fx::RenderTarget& physV = Target(w, h);
    Fill(field, f.field);
    Fill(phys, f.phys);
    Fill(physV, f.physV);
    const Pixels fieldIn = Read(field);
    fx::PhysicsPass pass;
    ASSERT_TRUE(pass.Create());
    fx::PhysicsParams p;
    p.fieldTexelX = 1.0f / w;
    p.fieldTexelY = 1.0f / h;
    p.dt = 1.0f / 60;
    p.warm = 0;
    p.inertia = 2;
    fx::RenderTarget* out[2] = {&Target(w, h), &Target(w, h)};
    BindHostState();
    ASSERT_TRUE(pass.Draw(Quad(), *out[0], *out[1], field.Texture(), phys.Texture(), physV.Texture(), p));
    for (int o = 0; o < 2; ++o) {
        SCOPED_TRACE(o == 0 ? "spring target" : "body target");
        const Pixels want = Pixels(w, h, [&](int x, int y) {
            const Rgba F = fieldIn.At(x, y);
            return o == 0 ? Rgba{0, 0, F.g, F.a} : Rgba{0, 0, 0, 0};
        });
        const Pixels got = Read(*out[o]);
        // The motion channels must be exactly zero. The copied mask and luma (ba of the spring
        // target) are only held to 1e-3, as they pass through target storage.
        FrameDiff motion = DiffFrames(got, want, Channels(o == 0 ? 0x3 : 0xF));
        EXPECT_EQ(motion.largest, 0.0f) << motion.Describe();
        FrameDiff copied = DiffFrames(got, want, Channels(0xC));
        EXPECT_LE(copied.largest, 1e-3f) << copied.Describe();
    }
    pass.Release();
}

// The body draw borrows the spring target's framebuffer for its second output: afterwards that framebuffer
// draws into its own texture only again (a later clear or draw into it must not reach the body target), and
// targets of different sizes, or a missing one, are refused without drawing.
TEST_F(AnalysisGl, BodyDrawReturnsTheSpringFramebufferToOneOutput)
{
    const int w = 32, h = 18;
    fx::RenderTarget& field = Target(w, h);
    fx::RenderTarget& phys = Target(w, h);
    fx::RenderTarget& physV = Target(w, h);
    fx::RenderTarget& spring = Target(w, h);
    fx::RenderTarget& body = Target(w, h);
    fx::RenderTarget& smaller = Target(w / 2, h);
    // This is a default-constructed target, used as the missing output in the refusal cases.
    fx::RenderTarget absent;
    // The sentinel exposes any write to the body target.
    const Pixels sentinel = Pixels(w, h, [](int, int) { return Rgba{0.25f, 0.5f, 0.75f, 1.0f}; });
    Fill(body, sentinel);
    fx::PhysicsPass pass;
    ASSERT_TRUE(pass.Create());
    fx::PhysicsParams p;
    p.fieldTexelX = 1.0f / w;
    p.fieldTexelY = 1.0f / h;
    p.warm = 1;

    struct Refused {
        const char* what;
        const fx::RenderTarget *spring, *body;
    };
    // Each mismatched or absent pair must make Draw return false.
    for (const Refused& r :
         {Refused{"body target smaller", &spring, &smaller}, Refused{"spring target smaller", &smaller, &body},
          Refused{"body target absent", &spring, &absent}, Refused{"spring target absent", &absent, &body}}) {
        SCOPED_TRACE(r.what);
        EXPECT_FALSE(pass.Draw(Quad(), *r.spring, *r.body, field.Texture(), phys.Texture(), physV.Texture(), p));
    }
    // All four refusals together must have left the body target untouched.
    EXPECT_EQ(DiffFrames(Read(body), sentinel).largest, 0.0f) << "a refused draw wrote the body target";

    ASSERT_TRUE(pass.Draw(Quad(), spring, body, field.Texture(), phys.Texture(), physV.Texture(), p));
    const Pixels drawn = Read(body);
    EXPECT_NE(DiffFrames(drawn, sentinel).largest, 0.0f) << "the draw did not write the body target";
    GLint prev = 0;
    // The current draw framebuffer is saved so that the probe below can rebind it afterwards.
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prev);
    glBindFramebuffer(GL_FRAMEBUFFER, spring.Framebuffer());
    GLint second = -1, drawBuffer1 = -1;
    // An attachment name of 0 at colour attachment 1 means the body texture was detached from the
    // spring framebuffer.
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT1, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME,
                                          &second);
    // With the spring framebuffer bound, this reads its second draw buffer, which must be GL_NONE.
    glGetIntegerv(GL_DRAW_BUFFER1, &drawBuffer1);
    // A white clear through the spring framebuffer would show up in the body target if the body
    // texture were still attached.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(prev));
    EXPECT_EQ(second, 0);
    EXPECT_EQ(drawBuffer1, GLint(GL_NONE));
    EXPECT_EQ(DiffFrames(Read(body), drawn).largest, 0.0f)
        << "a clear of the spring framebuffer reached the body target";
    pass.Release();
}

struct NoiseFloorCase {
    // For example, 0.3 texels per frame is 0.3·60/64 ≈ 0.28 uv/s, well above the gate's 0.09.
    float shiftTexels;  // per frame at 60 fps on a 64-texel-wide field: 0.02 is about 0.019 uv/s
    bool moves;
};

// With no history, a measured flow shorter than 0.03 uv/s is treated as no motion at all; a faster one is not.
TEST_F(AnalysisGl, BodyFlowBelowNoiseFloorIsIgnored)
{
    const int w = 64, h = 36;
    const NoiseFloorCase cases[] = {{0.02f, false}, {0.3f, true}};
    fx::PhysicsPass pass;
    ASSERT_TRUE(pass.Create());
    for (const NoiseFloorCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shiftTexels);
        PhysicsFixture f = MovingBlob(w, h, c.shiftTexels, 0.0f);
        // With zero history, the neighbour mean and the previous velocity are zero, so only the
        // measured flow can produce velocity.
        for (Rgba& t : f.phys.px) t = Rgba{};
        for (Rgba& t : f.physV.px) t.r = t.g = 0;
        fx::RenderTarget& field = Target(w, h);
        fx::RenderTarget& phys = Target(w, h);
        fx::RenderTarget& physV = Target(w, h);
        fx::RenderTarget& spring = Target(w, h);
        fx::RenderTarget& out = Target(w, h);
        Fill(field, f.field);
        Fill(phys, f.phys);
        Fill(physV, f.physV);
        fx::PhysicsParams p;
        p.fieldTexelX = 1.0f / w;
        p.fieldTexelY = 1.0f / h;
        p.dt = 1.0f / 60;
        p.warm = 1;
        p.inertia = 1;
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), spring, out, field.Texture(), phys.Texture(), physV.Texture(), p));
        float maxVel = 0;
        for (const Rgba& t : Read(out).px) maxVel = std::max({maxVel, std::fabs(t.r), std::fabs(t.g)});
        if (c.moves) {
            EXPECT_GT(maxVel, 0.1f);
        } else {
            // Below the gate the measured flow is multiplied by 0 and the history is zero, so the
            // velocity is exactly zero, not merely small.
            EXPECT_EQ(maxVel, 0.0f);
        }
    }
    pass.Release();
}

struct LimitCase {
    float dt, inertia;
};

// Fast, sharp motion with a spring already near its stop: velocity stays within +-4 uv/s and displacement
// within +-0.08 uv per component, and the displacement limit is actually reached.
TEST_F(AnalysisGl, BodyVelocityAndDisplacementStayBounded)
{
    const int w = 48, h = 27;
    // Inertia 3 drives the spring hard at three time steps; inertia 0 checks that the limits also
    // hold without that drive.
    const LimitCase cases[] = {{1.0f / 240, 3}, {1.0f / 60, 3}, {1.0f / 15, 3}, {1.0f / 60, 0}};
    PhysicsFixture f;
    // Hard-edged blocks that jumped between frames: huge temporal derivatives.
    f.field = Pixels(w, h, [](int x, int y) { return Rgba{1, ((x / 6 + y / 6) % 2) ? 1.0f : 0.0f, 0, 0.5f}; });
    // The previous signal is the inverse checkerboard, so every texel's signal changed by 0.75
    // since the last frame. The previous spring velocities are ±40.
    f.physV = Pixels(w, h, [](int x, int y) {
        const float s = Hash01(x, y, 81) < 0.5f ? 40.0f : -40.0f;
        return Rgba{s, -s, ((x / 6 + y / 6) % 2) ? 0.0f : 1.0f, 0.0f};
    });
    // Previous velocities sit at the ±4 limit and displacements at ±0.079, just under the ±0.08
    // limit.
    f.phys = Pixels(w, h, [](int x, int y) {
        const float s = Hash01(x, y, 82) < 0.5f ? 1.0f : -1.0f;
        return Rgba{4.0f * s, -4.0f * s, 0.079f * s, -0.079f * s};
    });
    fx::RenderTarget& field = Target(w, h);
    fx::RenderTarget& phys = Target(w, h);
    fx::RenderTarget& physV = Target(w, h);
    Fill(field, f.field);
    Fill(phys, f.phys);
    Fill(physV, f.physV);
    const Pixels fieldIn = Read(field), physIn = Read(phys), physVIn = Read(physV);
    fx::PhysicsPass pass;
    ASSERT_TRUE(pass.Create());
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt << " inertia " << c.inertia);
        fx::PhysicsParams p;
        p.fieldTexelX = 1.0f / w;
        p.fieldTexelY = 1.0f / h;
        p.dt = c.dt;
        p.warm = 1;
        p.inertia = c.inertia;
        fx::RenderTarget& spring = Target(w, h);
        fx::RenderTarget& out = Target(w, h);
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), spring, out, field.Texture(), phys.Texture(), physV.Texture(), p));
        const Pixels got = Read(out);
        float maxVel = 0, maxD = 0;
        for (const Rgba& t : got.px) {
            maxVel = std::max({maxVel, std::fabs(t.r), std::fabs(t.g)});
            maxD = std::max({maxD, std::fabs(t.b), std::fabs(t.a)});
        }
        EXPECT_LE(maxVel, 4.0f);
        EXPECT_LE(maxD, 0.08f + 1e-4f);
        // Some texel must actually reach the displacement limit, so the bound is exercised and not
        // met by chance.
        EXPECT_GE(maxD, 0.08f - 1e-4f);
        const Pixels want =
            Pixels(w, h, [&](int x, int y) { return BodyReference(fieldIn, physIn, physVIn, x, y, p, 1); });
        FrameDiff d = CompareRelative(got, want);
        // The tolerance is wider here than in the formula test because of the clamped, extreme
        // values.
        EXPECT_LE(d.largest, 4e-3f) << d.Describe();
    }
    pass.Release();
}

struct StartCase {
    float inertia;
    bool swings;
};

// A striped body at rest starts moving right at 0.5 uv/s. The frames run the body draw per frame with the
// shared ping-pong index and warm-up counter as the frame pipeline does. Each frame the spring state at the
// centre texel follows the spring formula from the previous state and the new velocity; with inertia the
// displacement first goes against the acceleration (left), then swings back past zero.
TEST_F(AnalysisGl, SharpStartSwingsSpringThenOvershoots)
{
    // The stripes stand still until startFrame 4, then move for the remaining frames out of 45.
    const int w = 64, h = 36, cx = 32, cy = 18, startFrame = 4, frames = 45;
    const float speed = 0.5f, dt = 1.0f / 60;
    const StartCase cases[] = {{1.0f, true}, {0.0f, false}};
    fx::PhysicsPass pass;
    ASSERT_TRUE(pass.Create());
    for (const StartCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "inertia " << c.inertia);
        fx::RenderTarget& field = Target(w, h);
        // These are two ping-pong pairs: one is read as the previous state while the other is
        // written.
        fx::RenderTarget* phys[2] = {&Target(w, h), &Target(w, h)};
        fx::RenderTarget* physV[2] = {&Target(w, h), &Target(w, h)};
        for (int i = 0; i < 2; ++i) {
            Fill(*phys[i], Pixels(w, h));
            Fill(*physV[i], Pixels(w, h));
        }
        fx::WarmUp warmUp;
        int index = 0;
        float minD = 0, maxDAfterMin = 0, lastVel = 0;
        int minFrame = -1;
        for (int frame = 0; frame < frames; ++frame) {
            // t stays 0 through startFrame, then grows by dt each frame.
            const float t = std::max(0, frame - startFrame) * dt;
            Fill(field, Pixels(w, h, [&](int x, int) {
                     const float u = CentreU(x, w);
                     // The stripes have a period of 0.25 uv, and the phase u − speed·t moves them
                     // right at 0.5 uv/s.
                     return Rgba{1, 0.5f + 0.4f * std::sin(kTwoPi * (u - speed * t) / 0.25f), 0, 0.2f};
                 }));
            // The previous centre state is captured before the draw so that the spring step can be
            // checked against it afterwards.
            const Rgba pp = Read(*phys[index]).At(cx, cy), vp = Read(*physV[index]).At(cx, cy);
            fx::PhysicsParams p;
            p.fieldTexelX = 1.0f / w;
            p.fieldTexelY = 1.0f / h;
            p.dt = dt;
            p.warm = warmUp.Warm();
            p.inertia = c.inertia;
            BindHostState();
            // The new spring state goes into physV[index^1] and the new body state into
            // phys[index^1], reading the pair at index.
            ASSERT_TRUE(pass.Draw(Quad(), *physV[index ^ 1], *phys[index ^ 1], field.Texture(), phys[index]->Texture(),
                                  physV[index]->Texture(), p));
            ExpectHostStateKept();
            // After the swap, index names this frame's outputs, which are read below.
            index ^= 1;
            warmUp.Step();

            const Rgba now = Read(*phys[index]).At(cx, cy), nowV = Read(*physV[index]).At(cx, cy);
            float sv[2], d[2];
            // The spring is recomputed from the velocity the pass wrote, so this check covers the
            // spring alone, independent of the flow estimate.
            SpringStep(pp, vp, now.r, now.g, p, sv, d);
            EXPECT_NEAR(nowV.r, sv[0] * p.warm, 2e-3f + 2e-3f * std::fabs(sv[0])) << "frame " << frame;
            EXPECT_NEAR(now.b, d[0] * p.warm, 1e-4f) << "frame " << frame;
            // When a new minimum displacement is found, maxDAfterMin is reset, so it counts only
            // what follows the deepest leftward swing.
            if (now.b < minD) {
                minD = now.b;
                minFrame = frame;
                maxDAfterMin = 0;
            }
            maxDAfterMin = std::max(maxDAfterMin, now.b);
            lastVel = now.r;
        }
        // The body is tracked: about the stripes' speed at the end.
        EXPECT_GT(lastVel, 0.7f * speed);
        // The final velocity must lie between 0.35 and 0.55 uv/s.
        EXPECT_LT(lastVel, 1.1f * speed);
        if (c.swings) {
            EXPECT_LT(minD, -1e-3f);
            EXPECT_GT(minFrame, startFrame);
            // The swing back must pass zero by at least 10% of the leftward minimum.
            EXPECT_GT(maxDAfterMin, 0.1f * -minD) << "no overshoot back past zero";
        } else {
            // With inertia 0 and no starting displacement or spring velocity, each step adds
            // nothing, so the displacement stays exactly 0.
            EXPECT_EQ(minD, 0.0f);
            EXPECT_EQ(maxDAfterMin, 0.0f);
        }
    }
    pass.Release();
}

// ---------------------------------------------------------------- inertia low-pass

Rgba LowpassReference(const Pixels& phys, int x, int y, float aspYX)
{
    const auto [mx, my] = vexa::test::NineTapMean(phys, CentreU(x, phys.width), CentreU(y, phys.height), aspYX);
    return {mx, my, 0, 1};
}

TEST_F(AnalysisGl, InertiaLowpassIsNineTapMean)
{
    const int w = 64, h = 36;
    // Velocity rg is constant while displacement ba varies. The reference output always has b 0
    // and a 1, whatever the input.
    const Pixels physPic = Pixels(w, h, [](int x, int y) {
        return Rgba{3, -3, 0.08f * std::sin(x * 0.3f) * std::cos(y * 0.2f), 0.08f * (Hash01(x, y, 91) - 0.5f)};
    });
    fx::RenderTarget& phys = Target(w, h);
    Fill(phys, physPic);
    const Pixels physIn = Read(phys);
    fx::InertiaLowpassPass pass;
    ASSERT_TRUE(pass.Create());
    // The aspect ratios tested are 9/16, square and 2.
    for (float aspYX : {0.5625f, 1.0f, 2.0f}) {
        SCOPED_TRACE(testing::Message() << "aspYX " << aspYX);
        fx::RenderTarget& out = Target(w, h);
        BindHostState();
        ASSERT_TRUE(pass.Draw(Quad(), out, phys.Texture(), aspYX));
        ExpectHostStateKept();
        const Pixels want = Pixels(w, h, [&](int x, int y) { return LowpassReference(physIn, x, y, aspYX); });
        FrameDiff d = DiffFrames(Read(out), want);
        EXPECT_LE(d.largest, 1e-4f) << d.Describe();
    }
    pass.Release();
}

}  // namespace
}  // namespace analysis_test
