// Script.h: vexaview's scripted mode. A command file drives the window as a person would, one command a
// line ('#' starts a comment), so that it can run unattended (under Xvfb in the tests):
//   set NAME=VALUE      a parameter, as --set          reset [NAME]        one parameter, or all, to default
//   frames N            draw N frames                  time SECONDS        host time of the next frame
//   fps N               frames a second of host time (default 30; also the video rate)
//   bpm N | tap | play | pause                         size WxH            resize the window
//   demo NAME | open FILE | camera DEVICE              the input (as chosen in the window)
//   drop FILE           what dropping FILE onto the window does
//   background CHOICE   checker, a colour name or #rrggbb
//   snapshot FILE.png   the plug-in's last picture     screenshot FILE.png the next frame, window and panel
//   record FILE.mp4 | stop                             save FILE.json | load FILE.json   presets
//   reload              load the plug-in file again    quit                end (also at the end of the file)
//   waitreload [S]      draw frames until the plug-in file has changed and been loaded again (at most S
//                       seconds of wall time, default 60; an error after that)
//   click LABEL         click the button, box, entry or header labelled LABEL (or starting with it) with the
//                       mouse, through Dear ImGui's input as a person's click goes: press, then release a
//                       frame later (two frames drawn)
//   key NAME            press and release a key the same way: a letter, space, tab, escape or f11
// In scripted mode time does not follow the wall clock: frame i of a run shows host time i / fps, and is on
// screen for 1 / fps (what a recording counts).
#pragma once
#include <string>
#include <vector>

namespace vexa::view {

struct ScriptCommand {
    std::string verb;
    std::string argument;  // the rest of the line, trimmed; "" when the command takes none
    int line = 0;
};

// Checks every line before anything runs. False with `error` ("script.txt:3: ...") on the first bad line.
bool ParseScript(const std::string& text, const std::string& fileName, std::vector<ScriptCommand>* commands,
                 std::string* error);

}  // namespace vexa::view
