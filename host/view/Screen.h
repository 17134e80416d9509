// Screen.h: draws the plug-in's picture into the window, over a checkerboard or one colour, with the
// window's own GL program, vertex array and buffer, blending (premultiplied "over") and a scissor box on the
// picture area. The picture keeps the input's aspect: it is fitted into the window, with bars beside or
// above and below it (letterbox). That state stays in place between the window's draws, as an interface's does; around
// each process call the viewer swaps in the state FFGL promises a plug-in and checks what comes back (PluginCall
// below).
#pragma once
#include <string>

#include "ffgl/GL.h"
#include "host/lib/GlStateGuard.h"
#include "host/lib/HostSession.h"
#include "host/tool/Background.h"

namespace vexa::view {

// Where the picture goes in the window, in framebuffer pixels from the bottom-left corner.
struct PictureArea {
    int x = 0, y = 0, width = 0, height = 0;
    int windowWidth = 0, windowHeight = 0;
};

// The largest area of `pictureWidth` : `pictureHeight` that fits the window, centred; the whole window when
// the picture has no size of its own (0).
PictureArea FitPicture(int windowWidth, int windowHeight, int pictureWidth, int pictureHeight);

class Screen {
public:
    static constexpr int kCheckerPixels = 16;  // squares of the checkerboard, counted from the top-left corner

    // Program, vertex array and buffer; the window's context current. On false `error` says why.
    bool Create(std::string* error);
    void Release();  // context current; safe to call twice

    // The drawing state: program, vertex array, array buffer, unit 0 active, blending on with (1, 1 - a),
    // default framebuffer, viewport and scissor test on the picture area.
    void Bind(const PictureArea& area) const;
    // The bars around the picture area, cleared to a dark grey (the scissor box and clear colour are put back).
    void DrawBars(const PictureArea& area) const;
    // Background, then `picture` (premultiplied, 0 for none) over it, on the picture area (the checkerboard
    // counts from its top-left corner). Relies on Bind(): binds only the texture.
    void Draw(GLuint picture, const tool::Background& background, const PictureArea& area) const;

private:
    GLuint program_ = 0, vertexArray_ = 0, buffer_ = 0;
    GLint modeLoc_ = -1, colourLoc_ = -1, checkerLoc_ = -1, areaLoc_ = -1, pictureLoc_ = -1;
};

// Hooks around one process call. Before: the state recorded as the interface's, then FFGL's entry state
// (program 0, no vertex array or buffer, no texture on unit 0, blending and scissor test off with factors
// ONE/ZERO); the host framebuffer and viewport are the session's. After: what the plug-in handed back must
// equal the entry state; then the interface's state is put back and must equal what was recorded.
class PluginCall : public host::PluginCallHooks {
public:
    // `timer` may be null. Begin/End run right around the call.
    struct Timer {
        virtual ~Timer() = default;
        virtual void Begin() = 0;
        virtual void End() = 0;
    };

    PluginCall(const Screen& screen, const PictureArea& area, Timer* timer);
    // Records the interface's state and enters the plug-in's; call before HostSession::Process.
    void Enter();
    // Puts the interface's state back; call after HostSession::Process, whatever it returned.
    void Leave();

    // Act around the process call only.
    void Before(Call call) override;
    void After(Call call) override;

    // "" when all is well; otherwise what changed, one "name: before -> after" line each.
    const std::string& PluginChanges() const { return pluginChanges_; }
    const std::string& InterfaceChanges() const { return interfaceChanges_; }

private:
    const Screen& screen_;
    PictureArea area_;
    Timer* timer_;
    host::GlStateSnapshot interface_, entry_;
    std::string pluginChanges_, interfaceChanges_;
};

}  // namespace vexa::view
