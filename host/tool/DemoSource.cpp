// DemoSource.cpp: the built-in demo pictures, drawn on the CPU for every frame from the timeline time.
// Card: opaque colour bars, a scrolling hue sweep, grey steps, a fine checker, a grid, a ring with a ball
// orbiting it every 4 s, a title and a running time code; colourful and busy so the shards read well.
// Figure: a walking figure with anti-aliased edges, a translucent balloon and a soft shadow over a
// transparent background, for the alpha paths (premultiplication, Empty_Glass, the Person scope).
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/tool/FrameSource.h"
#include "host/tool/Text.h"

namespace vexa::tool {
namespace {

constexpr float kPi = 3.14159265f;

struct Vec2 {
    float x, y;
};

// Premultiplied colour accumulated back to front.
struct Paint {
    float r = 0, g = 0, b = 0, a = 0;
    // Lays a straight colour with the given opacity over what is there.
    void Over(float cr, float cg, float cb, float opacity)
    {
        const float keep = 1.f - opacity;
        r = cr * opacity + r * keep;
        g = cg * opacity + g * keep;
        b = cb * opacity + b * keep;
        a = opacity + a * keep;
    }
};

float Clamp01(float v)
{
    return std::min(1.f, std::max(0.f, v));
}

// Coverage of a shape at signed distance d (negative inside), with an edge one pixel wide.
float Coverage(float d, float pixel)
{
    return Clamp01(0.5f - d / pixel);
}

float CapsuleDistance(Vec2 p, Vec2 a, Vec2 b, float radius)
{
    const float px = p.x - a.x, py = p.y - a.y, bx = b.x - a.x, by = b.y - a.y;
    const float h = Clamp01((px * bx + py * by) / std::max(1e-9f, bx * bx + by * by));
    const float dx = px - bx * h, dy = py - by * h;
    return std::sqrt(dx * dx + dy * dy) - radius;
}

void Hue(float h, float* r, float* g, float* b)
{
    h = h - std::floor(h);
    *r = Clamp01(std::fabs(h * 6.f - 3.f) - 1.f);
    *g = Clamp01(2.f - std::fabs(h * 6.f - 2.f));
    *b = Clamp01(2.f - std::fabs(h * 6.f - 4.f));
}

// Writes the accumulated premultiplied paint as straight 8-bit RGBA.
void Store(uint8_t* p, const Paint& c)
{
    const float a = Clamp01(c.a);
    const float inv = a > 0.f ? 1.f / a : 0.f;
    p[0] = uint8_t(std::lround(Clamp01(c.r * inv) * 255.f));
    p[1] = uint8_t(std::lround(Clamp01(c.g * inv) * 255.f));
    p[2] = uint8_t(std::lround(Clamp01(c.b * inv) * 255.f));
    p[3] = uint8_t(std::lround(a * 255.f));
}

void DrawCard(Image& image, double seconds)
{
    const int w = image.width, h = image.height;
    const float pixel = 1.f / float(h);
    const float aspect = float(w) / float(h);
    static const float kBars[7][3] = {{0.92f, 0.92f, 0.92f}, {0.95f, 0.85f, 0.1f}, {0.1f, 0.85f, 0.9f},
                                      {0.15f, 0.8f, 0.2f},   {0.85f, 0.2f, 0.8f},  {0.9f, 0.15f, 0.12f},
                                      {0.12f, 0.2f, 0.9f}};
    const float t = float(seconds);
    const float angle = 2.f * kPi * t / 4.f;
    const Vec2 centre{aspect * 0.5f, 0.5f};
    const Vec2 ball{centre.x + 0.32f * std::cos(angle), centre.y + 0.32f * std::sin(angle)};
    const int gridStep = std::max(4, h / 8);
    const int line = std::max(1, h / 360);
    for (int y = 0; y < h; ++y) {
        const float v = (float(y) + 0.5f) * pixel;  // 0 at the bottom
        const float down = 1.f - v;                 // 0 at the top
        for (int x = 0; x < w; ++x) {
            const float u = (float(x) + 0.5f) / float(w);
            const Vec2 p{(float(x) + 0.5f) * pixel, v};
            Paint c;
            float r, g, b;
            if (down < 0.58f) {
                const float* bar = kBars[std::min(6, int(u * 7.f))];
                r = bar[0], g = bar[1], b = bar[2];
            } else if (down < 0.70f) {
                Hue(u + 0.08f * t, &r, &g, &b);
            } else if (u < 0.5f) {
                r = g = b = std::floor(u * 16.f) / 7.f;
            } else {
                const int cell = std::max(2, h / 24);
                r = g = b = ((x / cell + y / cell) & 1) ? 0.95f : 0.05f;
            }
            c.Over(r, g, b, 1.f);
            if (x % gridStep < line || y % gridStep < line) c.Over(0.f, 0.f, 0.f, 0.35f);
            const float ring = std::fabs(std::hypot(p.x - centre.x, p.y - centre.y) - 0.32f) - 1.5f * line * pixel;
            c.Over(1.f, 1.f, 1.f, Coverage(ring, pixel));
            const float disc = std::hypot(p.x - ball.x, p.y - ball.y) - 0.065f;
            c.Over(0.05f, 0.05f, 0.05f, Coverage(disc - 3.f * line * pixel, pixel));
            c.Over(1.f, 0.55f, 0.1f, Coverage(disc, pixel));
            Store(image.At(x, y), c);
        }
    }
    const int scale = std::max(1, h / 160);
    const int margin = 4 * scale;
    char timecode[32];
    std::snprintf(timecode, sizeof timecode, "t %6.2f s", seconds);
    const std::string title = "VEXA GLASS";
    FillRect(image, margin, margin, TextWidth(title, scale) + 2 * margin, TextHeight(scale) + margin, {0, 0, 0, 255});
    DrawText(image, 2 * margin, margin + margin / 2, title, scale, {255, 255, 255, 255});
    const int tw = TextWidth(timecode, scale);
    FillRect(image, w - tw - 3 * margin, margin, tw + 2 * margin, TextHeight(scale) + margin, {0, 0, 0, 255});
    DrawText(image, w - tw - 2 * margin, margin + margin / 2, timecode, scale, {255, 255, 255, 255});
}

struct Limb {
    Vec2 a, b;
    float radius;
    float r, g, b2;
};

void DrawFigure(Image& image, double seconds)
{
    const int w = image.width, h = image.height;
    const float pixel = 1.f / float(h);
    const float aspect = float(w) / float(h);
    const float t = float(seconds);
    // Walks to and fro across the middle of the frame; legs and arms swing twice a second.
    const float cx = aspect * 0.5f + 0.3f * aspect * std::sin(2.f * kPi * t / 8.f);
    const float step = std::sin(2.f * kPi * t * 1.0f);
    const float bob = 0.01f * std::fabs(std::cos(2.f * kPi * t * 1.0f));
    const Vec2 hip{cx, 0.42f + bob}, shoulder{cx, 0.66f + bob}, head{cx, 0.77f + bob};
    auto at = [](Vec2 from, float length, float angle) {  // angle 0 = straight down
        return Vec2{from.x + length * std::sin(angle), from.y - length * std::cos(angle)};
    };
    const float legA = 0.45f * step, legB = -0.45f * step;
    const Vec2 kneeA = at(hip, 0.15f, legA), kneeB = at(hip, 0.15f, legB);
    const Vec2 footA = at(kneeA, 0.15f, legA - 0.25f * std::max(0.f, -step)),
               footB = at(kneeB, 0.15f, legB - 0.25f * std::max(0.f, step));
    const float armA = -0.5f * step, wave = 2.4f + 0.35f * std::sin(2.f * kPi * t * 1.5f);
    const Vec2 elbowA = at(shoulder, 0.12f, armA), handA = at(elbowA, 0.12f, armA + 0.3f);
    const Vec2 elbowB = at(shoulder, 0.12f, wave - 0.6f), handB = at(elbowB, 0.11f, wave);
    const Vec2 balloon{handB.x + 0.09f, handB.y + 0.08f};

    const Limb limbs[] = {
        {hip, kneeB, 0.04f, 0.12f, 0.22f, 0.55f},
        {kneeB, footB, 0.035f, 0.12f, 0.22f, 0.55f},
        {elbowA, handA, 0.03f, 0.95f, 0.74f, 0.6f},
        {shoulder, elbowA, 0.034f, 0.95f, 0.74f, 0.6f},
        {hip, kneeA, 0.04f, 0.16f, 0.28f, 0.65f},
        {kneeA, footA, 0.035f, 0.16f, 0.28f, 0.65f},
        {footA, {footA.x + 0.04f, footA.y}, 0.022f, 0.1f, 0.08f, 0.06f},
        {footB, {footB.x + 0.04f, footB.y}, 0.022f, 0.1f, 0.08f, 0.06f},
    };
    const float halfWidth = 0.45f;
    const int x0 = std::max(0, int((cx - halfWidth) * float(h))),
              x1 = std::min(w, int((cx + halfWidth) * float(h)) + 1);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint8_t* out = image.At(x, y);
            if (x < x0 || x >= x1) {
                out[0] = out[1] = out[2] = out[3] = 0;
                continue;
            }
            const Vec2 p{(float(x) + 0.5f) * pixel, (float(y) + 0.5f) * pixel};
            Paint c;
            // Soft shadow on the ground, half transparent.
            const float sx = (p.x - cx) / 0.2f, sy = (p.y - 0.1f) / 0.025f;
            c.Over(0.f, 0.f, 0.f, 0.35f * Clamp01(1.f - std::sqrt(sx * sx + sy * sy)));
            // Balloon string, then the balloon itself (45 % opaque).
            c.Over(0.9f, 0.9f, 0.9f, Coverage(CapsuleDistance(p, handB, balloon, 0.002f), pixel));
            const float globe = std::hypot((p.x - balloon.x) / 0.8f, p.y - balloon.y) - 0.07f;
            c.Over(0.2f, 0.85f, 1.f, 0.45f * Coverage(globe, pixel));
            for (int i = 0; i < 4; ++i) {  // far leg and far arm behind the torso
                const Limb& l = limbs[i];
                c.Over(l.r, l.g, l.b2, Coverage(CapsuleDistance(p, l.a, l.b, l.radius), pixel));
            }
            // Torso with stripes that move with the body, neck and head.
            const float torso = CapsuleDistance(p, hip, shoulder, 0.065f);
            const bool stripe = std::fmod((p.y - hip.y) * 30.f + 10.f, 2.f) < 1.f;
            c.Over(stripe ? 0.92f : 0.98f, stripe ? 0.18f : 0.82f, stripe ? 0.2f : 0.15f, Coverage(torso, pixel));
            c.Over(0.95f, 0.74f, 0.6f, Coverage(CapsuleDistance(p, shoulder, head, 0.025f), pixel));
            const float face = std::hypot(p.x - head.x, p.y - head.y) - 0.07f;
            c.Over(0.95f, 0.76f, 0.62f, Coverage(face, pixel));
            const float hair = std::max(face + 0.004f, head.y + 0.015f - p.y);
            c.Over(0.25f, 0.14f, 0.08f, Coverage(hair, pixel));
            const float eye = std::hypot(p.x - (head.x + 0.03f), p.y - (head.y + 0.005f)) - 0.009f;
            c.Over(0.05f, 0.05f, 0.1f, Coverage(eye, pixel));
            for (int i = 4; i < 8; ++i) {  // near leg, shoes
                const Limb& l = limbs[i];
                c.Over(l.r, l.g, l.b2, Coverage(CapsuleDistance(p, l.a, l.b, l.radius), pixel));
            }
            // The near arm, waving, in front of everything.
            c.Over(0.97f, 0.78f, 0.64f, Coverage(CapsuleDistance(p, shoulder, elbowB, 0.034f), pixel));
            c.Over(0.97f, 0.78f, 0.64f, Coverage(CapsuleDistance(p, elbowB, handB, 0.03f), pixel));
            Store(out, c);
        }
    }
}

class DemoSource : public FrameSource {
public:
    explicit DemoSource(DemoKind kind) : kind_(kind) {}

    SourceInfo Info() const override
    {
        SourceInfo info;
        info.description = kind_ == DemoKind::Card ? "built-in demo: test card" : "built-in demo: walking figure";
        return info;
    }

    bool Begin(int width, int height, double, std::string*) override
    {
        frame_ = Image(width, height);
        return true;
    }

    Status Next(double seconds, Image* frame, std::string*) override
    {
        if (kind_ == DemoKind::Card) {
            DrawCard(frame_, seconds);
        } else {
            DrawFigure(frame_, seconds);
        }
        *frame = frame_;
        Premultiply(*frame);  // drawn with straight alpha, handed over as a host uploads it
        return Status::Ok;
    }

private:
    DemoKind kind_;
    Image frame_;
};

}  // namespace

std::unique_ptr<FrameSource> MakeDemoSource(DemoKind kind)
{
    return std::make_unique<DemoSource>(kind);
}

bool FindDemo(const std::string& name, DemoKind* kind, std::vector<std::string>* settings)
{
    settings->clear();
    if (name == "card") {
        *kind = DemoKind::Card;
    } else if (name == "figure") {
        *kind = DemoKind::Figure;
    } else if (name == "debris") {
        // Debris spawns only on the outline of a moving subject, and Glass's default Scope "Full Frame" has no
        // outline, so the debris demo keys the figure by its alpha ("Person").
        *kind = DemoKind::Figure;
        *settings = {"Scope=Person", "Material=Solid"};
    } else {
        return false;
    }
    return true;
}

}  // namespace vexa::tool
