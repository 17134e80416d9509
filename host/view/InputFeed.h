// InputFeed.h: what vexaview hands the plug-in as its input: a demo, a still, a video or a camera, read at the
// size the picture is shown at, and the picture of the current frame (premultiplied, picture size).
// Videos and cameras follow host time at the video's own rate while it plays; demos are drawn again when host
// time moves; a still is read once.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "host/tool/FrameSource.h"
#include "host/tool/Image.h"
#include "host/view/PluginValues.h"
#include "host/view/Transport.h"

namespace vexa::view {

class InputFeed {
public:
    enum class Kind { None, Demo, Still, Video, Camera };

    explicit InputFeed(SayFunction say) : say_(std::move(say)) {}

    // Starts `source` at width x height; `fps` for sources that have no rate of their own. On failure (said) the
    // current input stays.
    bool Use(std::unique_ptr<tool::FrameSource> source, Kind kind, const std::string& text, int width, int height,
             double fps);
    // The picture changed size: the input starts again at the new one (one that cannot is dropped, said).
    void Restart(int width, int height);
    // Reads what the frame at host time `transport` needs, after a step of `dtSeconds`. An input that ends or
    // fails is dropped (said).
    void Next(double dtSeconds, const Transport& transport);
    // Lists the camera devices (said).
    void FindCameras();

    bool Active() const { return source_ != nullptr; }
    const std::string& Text() const { return text_; }
    // The input's own size; 0 x 0 with no input (the picture then fills the window).
    int Width() const { return source_ ? width_ : 0; }
    int Height() const { return source_ ? height_ : 0; }
    const tool::Image& Picture() const { return frame_; }
    const std::vector<std::string>& Cameras() const { return cameras_; }

private:
    SayFunction say_;
    std::unique_ptr<tool::FrameSource> source_;
    Kind kind_ = Kind::None;
    std::string text_;
    int width_ = 0, height_ = 0;
    tool::Image frame_;            // premultiplied, picture size
    double sourceSeconds_ = -1.0;  // host time the demo last drew
    double videoClock_ = 0.0;
    long videoFrames_ = 0;
    double videoFps_ = 30.0;
    std::vector<std::string> cameras_;
};

}  // namespace vexa::view
