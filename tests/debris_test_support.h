// debris_test_support.h: what the debris GL tests share: the shared context and a quad, texture helpers,
// piece state access, and the live-piece step of the state program rewritten on the CPU.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "ffgl/GL.h"
#include "ffgl/Quad.h"
#include "fx/debris/Debris.h"
#include "host/lib/GlStateGuard.h"
#include "host/lib/HostGl.h"
#include "tests/gl_context.h"
#include "tests/glass_params.h"

namespace debris_test {

using vexa::host::Pixels;
using vexa::host::Rgba;

// ---------------------------------------------------------------- CPU images and GL textures

using vexa::test::MakeTexture;
using vexa::test::Upload;

inline Pixels ReadTexture(GLuint texture, int w, int h)
{
    Pixels out(w, h, [](int, int) { return Rgba{}; });
    GLint prev = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &prev);
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, out.px.data());
    glBindTexture(GL_TEXTURE_2D, GLuint(prev));
    return out;
}

// ---------------------------------------------------------------- piece state

struct Piece {
    float px = 0, py = 0, vx = 0, vy = 0;               // s0Tex
    float life = 0, grav = 0, ang = 0, spin = 0;        // s1Tex
    float size = 0, phase = 0, spawned = 0, lifeS = 0;  // s2Tex
    float z = 0, vz = 0, tilt = 0, tspd = 0;            // s3Tex
};
constexpr int kPieces = fx::DebrisSystem::kPieces;

inline std::vector<Piece> ReadPieces(const fx::DebrisSystem& d, bool current = true)
{
    std::vector<Piece> out(kPieces);
    for (int k = 0; k < 4; ++k) {
        const Pixels img = ReadTexture(d.StateTarget(k, current).Texture(), kPieces, 1);
        for (int i = 0; i < kPieces; ++i) {
            float* f = reinterpret_cast<float*>(&out[size_t(i)]) + 4 * k;
            const Rgba& c = img.px[size_t(i)];
            f[0] = c.r;
            f[1] = c.g;
            f[2] = c.b;
            f[3] = c.a;
        }
    }
    return out;
}

// Writes the pieces into the current copies, where the next Simulate reads them.
inline void WritePieces(const fx::DebrisSystem& d, const std::vector<Piece>& pieces)
{
    for (int k = 0; k < 4; ++k) {
        Pixels img(kPieces, 1, [&](int i, int) {
            Rgba c;
            if (size_t(i) < pieces.size()) {
                const float* f = reinterpret_cast<const float*>(&pieces[size_t(i)]) + 4 * k;
                c = Rgba{f[0], f[1], f[2], f[3]};
            }
            return c;
        });
        Upload(d.StateTarget(k, true).Texture(), img);
    }
}

// ---------------------------------------------------------------- CPU model of the state program

inline float Fract(float x)
{
    return x - std::floor(x);
}

// h21 from the two products a * 123.34 and b * 456.21. A shader compiler may fold a constant factor of the
// argument into these (c * k * 123.34 as c * (k * 123.34)), which rounds differently; H21Folded models that.
inline float H21Products(float ax, float by)
{
    float px = Fract(ax), py = Fract(by);
    const float d = px * (px + 45.32f) + py * (py + 45.32f);
    px += d;
    py += d;
    return Fract(px * py);
}

// h21(a * ka, b * kb) with the constant factors folded into the hash constants.
inline float H21Folded(float a, float ka, float b, float kb)
{
    return H21Products(a * (ka * 123.34f), b * (kb * 456.21f));
}

inline float H21(float a, float b)
{
    float px = Fract(a * 123.34f), py = Fract(b * 456.21f);
    const float d = px * (px + 45.32f) + py * (py + 45.32f);
    px += d;
    py += d;
    return Fract(px * py);
}

inline float Smoothstep(float e0, float e1, float x)
{
    const float t = std::min(std::max((x - e0) / (e1 - e0), 0.f), 1.f);
    return t * t * (3.f - 2.f * t);
}

struct StepInputs {
    fx::DebrisStateUniforms m;
    float dt, aspect, seed;
};

// One frame of a live piece (life > 0): drag, turbulence, the subject (when `field` and `phys` are given;
// they stand for the mask field and the body-velocity field), floor, walls, depth, rotation, ageing and the
// frame margins.
inline Piece StepLive(Piece p, int i, const StepInputs& in, const Pixels* field = nullptr, const Pixels* phys = nullptr)
{
    const fx::DebrisStateUniforms& m = in.m;
    const float dt = in.dt, fi = float(i);
    const float lifeS = p.lifeS > 0.1f ? p.lifeS : 1.f;
    const float sizeMid = 0.5f * (m.mSizeMin + m.mSizeMax);
    const float tau = m.mTau * std::min(std::max(p.size / std::max(sizeMid, 1e-4f), 0.35f), 2.8f);
    const float k = std::exp(-dt / tau);
    const float gvy = -p.grav * tau;
    const float pvx = p.vx, pvy = p.vy;
    p.vx = pvx * k;
    p.vy = gvy + (pvy - gvy) * k;
    p.vx += (H21(fi, in.seed) - 0.5f) * m.mTurb / in.aspect * std::sqrt(dt) * 4.f;
    p.vy += (H21(in.seed, fi + 5.f) - 0.5f) * m.mTurb * std::sqrt(dt) * 4.f;
    p.px += pvx * tau * (1.f - k);
    p.py += gvy * dt + (pvy - gvy) * tau * (1.f - k);

    const float age = (1.f - p.life) * m.mLife;
    if (field && phys && m.mCollide > 0.f && age > 0.08f && std::fabs(p.z) < 0.28f) {
        const Rgba F = field->Sample(p.px, p.py);
        if (F.r > 0.5f) {
            auto b = [&](float u, float v) { return field->Sample(u, v).b; };
            const float gx = (b(p.px + 0.004f, p.py) - b(p.px - 0.004f, p.py)) / in.aspect;
            const float gy = b(p.px, p.py + 0.004f) - b(p.px, p.py - 0.004f);
            const float gl = std::sqrt(gx * gx + gy * gy);
            if (gl > 1e-6f) {
                const float nx = -gx / gl, ny = -gy / gl;
                float vPx = p.vx * in.aspect, vPy = p.vy;
                const Rgba B = phys->Sample(p.px, p.py);
                const float bPx = B.r * 1.6f * in.aspect, bPy = B.g * 1.6f;
                float vrx = vPx - bPx, vry = vPy - bPy;
                const float vn = vrx * nx + vry * ny;
                if (vn < 0.f) {
                    const float vtx = vrx - vn * nx, vty = vry - vn * ny;
                    const float r = m.mRest * m.mCollide, fr = m.mFric * m.mCollide;
                    vrx = -r * vn * nx + vtx * (1.f - fr);
                    vry = -r * vn * ny + vty * (1.f - fr);
                    p.spin += (vtx * ny - vty * nx) * 40.f * fr;
                    p.tspd += std::fabs(vn) * 6.f * fr;
                    vPx = bPx + vrx;
                    vPy = bPy + vry;
                    p.vx = vPx / in.aspect;
                    p.vy = vPy;
                }
                const float pen = std::max((F.g - 0.5f) * 0.03f, 0.f) + 0.004f;
                p.px += nx / in.aspect * pen * m.mCollide;
                p.py += ny * pen * m.mCollide;
            }
        }
    }

    if (m.mFloor > 0.5f && m.mCollide > 0.f && p.grav > 0.05f) {
        const float fy = 0.03f + p.size * 0.5f;
        if (p.py < fy) {
            p.py = fy;
            if (p.vy < 0.f) {
                p.vy = -p.vy * m.mRest;
                if (p.vy < 0.06f) p.vy = 0.f;
                p.vx *= 1.f - m.mFric * 0.7f;
                p.spin *= 0.4f;
                p.tspd *= 0.3f;
            }
            p.vx *= std::exp(-dt * 6.f * m.mFric);
            p.tilt = p.tilt + (std::floor(p.tilt / 3.14159f + 0.5f) * 3.14159f - p.tilt) * 0.25f;
        }
    }
    if (m.mCollide > 0.f) {
        if (p.px < 0.f && p.vx < 0.f) {
            p.px = 0.f;
            p.vx = -p.vx * m.mRest;
        }
        if (p.px > 1.f && p.vx > 0.f) {
            p.px = 1.f;
            p.vx = -p.vx * m.mRest;
        }
    }
    p.vz *= k;
    p.z = std::min(std::max(p.z + p.vz * dt, -1.1f), 3.f);
    p.ang += p.spin * dt;
    p.spin *= std::exp(-dt / 1.5f);
    p.tilt += p.tspd * dt;
    p.tspd *= std::exp(-dt / 2.f);
    p.life -= dt / (std::max(m.mLife * lifeS, 1e-4f));
    if (p.px < -0.2f || p.px > 1.2f || p.py < -0.2f || p.py > 1.35f) p.life = 0.f;
    p.life = std::max(p.life, 0.f);
    p.spawned = 0.f;
    p.lifeS = lifeS;
    return p;
}

// ---------------------------------------------------------------- fixture

// A context, the quad, one debris system set up at 64 x 36 and the analysis inputs it reads.
class DebrisGlTest : public vexa::test::QuadTest {
protected:
    static constexpr int kSceneW = 64, kSceneH = 36;

    void TearDown() override
    {
        debris_.Release();
        for (GLuint t : textures_) glDeleteTextures(1, &t);
        textures_.clear();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }

    GLuint Texture(const Pixels& image, GLenum format = GL_RGBA32F)
    {
        textures_.push_back(MakeTexture(image, format));
        return textures_.back();
    }

    // Analysis inputs: a mask field, a body-velocity field, and optionally a motion field.
    void SetFields(const Pixels& mask, const Pixels& phys, const Pixels* motion = nullptr)
    {
        inputs_.maskField = Texture(mask);
        inputs_.physField = Texture(phys);
        inputs_.motionField = motion ? Texture(*motion) : 0;
    }
    static Pixels Uniform(int w, int h, Rgba c)
    {
        return Pixels(w, h, [c](int, int) { return c; });
    }

    // The Material option of a row of the material table.
    void UseMaterial(int row, float debrisAmount, float collide = 1.f, float ground = 1.f)
    {
        inputs_.params.material = vexa::test::MaterialRowValue(row);
        inputs_.params.debris = debrisAmount;
        inputs_.params.collide = collide;
        inputs_.params.ground = ground;
    }

    StepInputs NextStepInputs() const
    {
        const int row = fx::SelectDebrisRow(inputs_.params.material, inputs_.autoMaterial);
        return StepInputs{fx::MakeDebrisMaterialUniforms(row, inputs_.params.collide, inputs_.params.ground).state,
                          inputs_.dt, fx::DebrisSystem::AspectFor(kSceneW, kSceneH),
                          fx::DebrisSystem::SeedForCounter(debris_.FrameCounter() + 1)};
    }

    void SetScene(const Pixels& scene) { Upload(debris_.SceneTexture(), scene); }

    void Step()
    {
        ASSERT_TRUE(debris_.Setup(kSceneW, kSceneH));
        debris_.Simulate(Quad(), inputs_);
    }

    fx::DebrisSystem debris_;
    fx::DebrisFrameInputs inputs_;
    std::vector<GLuint> textures_;
};

}  // namespace debris_test
