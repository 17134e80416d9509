// Shader text assembly: switch block, safe maths, common library, renamed effect text, wrapper main.
#include "fx/Assembly.h"

#include <cstring>

#include "GlslTexts.h"

namespace fx {
namespace {

// A letter, digit, '.' or '_' right before a name makes the match part of a longer identifier or a
// member call, so "mysqrt(" and "v.pow(" are not substituted.
bool IsIdentifierNeighbour(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// The four side switch blocks differ only in their FX_ define. Each declares the same three
// globals that open the main switch block, but none of its inertia uniforms.
const char* const kPreSwitchBlock =
    "#define FX_PRE 1\n"
    "vec2 fxUV;\n"
    "vec2 fxUV0;\n"
    "uniform sampler2D revealField;\n";

const char* const kStateSwitchBlock =
    "#define FX_STATE 1\n"
    "vec2 fxUV;\n"
    "vec2 fxUV0;\n"
    "uniform sampler2D revealField;\n";

const char* const kBinCellsSwitchBlock =
    "#define FX_BIN_CELLS 1\n"
    "vec2 fxUV;\n"
    "vec2 fxUV0;\n"
    "uniform sampler2D revealField;\n";

const char* const kBinsSwitchBlock =
    "#define FX_BINS 1\n"
    "vec2 fxUV;\n"
    "vec2 fxUV0;\n"
    "uniform sampler2D revealField;\n";

// Common library + effect copy (its main renamed to `unusedMain`) + a fixed main block, substituted, behind
// a switch block and the safe maths.
std::string AssembleSideProgram(const std::string& source, const char* switchBlock, const char* mainBlock)
{
    // The effect's main is renamed so that the fixed main block holds the program's only "void
    // main()". The effect text comes before the main block, so fxPre, fxState, fxBinCell or fxBin
    // is defined before main calls it. Unlike the main body, i_uv is not renamed here.
    std::string text = std::string(vexa::glsl::common) + RenameFirstMain(source, "void fxUnusedMainVexa()") + mainBlock;
    // The switch block and the safe maths are prepended after substitution, so their text keeps
    // its calls as written. Only the library, the effect and the main block are substituted.
    return std::string(switchBlock) + vexa::glsl::safe_math + SubstituteCalls(text);
}

}  // namespace

// The UV is divided by maxUV, which maps the host's used texture area onto 0..1. For example, i_uv
// (0.5, 0.25) with maxUV (0.5, 0.5) gives (1.0, 0.5).
const char* const kPreMainBlock =
    "\nvoid main() { fragColor = clamp( fxPre( i_uv / maxUV ), vec4( -65000.0 ), vec4( 65000.0 ) ); }\n";
// The state clamp has a lower bound of 0, so a state texel is never written negative. The pre
// clamp allows down to -65000.
const char* const kStateMainBlock =
    "\nvoid main() { fragColor = clamp( fxState( i_uv / maxUV ), vec4( 0.0 ), vec4( 65000.0 ) ); }\n";
// The bin programs write whole texels of integer-valued tables, addressed by texel.
const char* const kBinCellsMainBlock = "\nvoid main() { fragColor = fxBinCell( ivec2( gl_FragCoord.xy ) ); }\n";
// gl_FragCoord sits at texel centres, so (3.5, 0.5) truncates to texel (3, 0).
const char* const kBinsMainBlock = "\nvoid main() { fragColor = fxBin( ivec2( gl_FragCoord.xy ) ); }\n";
const char* const kFullLoopsDefine = "#define FX_FULL_LOOPS 1\n";

std::string WithDefines(const std::string& text, const std::string& lines)
{
    // A text shorter than eight characters compares unequal and gets the lines in front. GLSL
    // needs "#version" first, which is why the lines otherwise go after it.
    if (text.compare(0, 8, "#version") != 0) return lines + text;
    const size_t end = text.find('\n');
    // A text that is only its "#version" line gets the line end the defines need after it.
    if (end == std::string::npos) return text + "\n" + lines;
    std::string out = text;
    // Inserting at end + 1 puts the lines right after the newline. For "#version 330\n..." that is
    // index 13.
    out.insert(end + 1, lines);
    return out;
}

bool WantsGenericInertia(const std::string& source)
{
    // This is a plain substring search, so comments and longer names such as "inertiaScale" also
    // turn the generic inertia off.
    return source.find("bodyVel") == std::string::npos && source.find("inertia") == std::string::npos;
}

std::string SubstituteCall(const std::string& text, const char* name, const char* replacement)
{
    std::string out = text;
    const size_t nameLen = std::strlen(name);
    const size_t replLen = std::strlen(replacement);
    size_t pos = out.find(name, 0);
    while (pos != std::string::npos) {
        // A rejected match moves the search on by one character only.
        size_t next = pos + 1;
        if (pos == 0 || !IsIdentifierNeighbour(out[pos - 1])) {
            size_t scan = pos + nameLen;
            while (scan < out.size() && (out[scan] == ' ' || out[scan] == '\t')) ++scan;
            if (scan < out.size() && out[scan] == '(') {
                out.replace(pos, nameLen, replacement);
                // The search resumes past the replacement, so it is never scanned again. For
                // example, "a+sqrt (x)" becomes "a+fxSqrt (x)" and the next search starts after
                // "fxSqrt".
                next = pos + replLen;
            }
        }
        pos = out.find(name, next);
    }
    return out;
}

std::string SubstituteCalls(const std::string& text)
{
    // Each pass runs on the previous pass's output. "log2(" is never taken by the "log" pass,
    // because '2' rather than "(" follows "log".
    static const char* const kPasses[][2] = {
        {"smoothstep", "fxSmoothstep"},
        {"normalize", "fxNormalize"},
        {"sqrt", "fxSqrt"},
        {"pow", "fxPow"},
        {"atan", "fxAtan"},
        {"log2", "fxLog2"},
        {"log", "fxLog"},
    };
    std::string out = text;
    for (const auto& pass : kPasses) out = SubstituteCall(out, pass[0], pass[1]);
    return out;
}

std::string RenameFirstMain(const std::string& source, const char* newSignature)
{
    static const char kMain[] = "void main()";
    std::string out = source;
    const size_t pos = out.find(kMain);
    // sizeof(kMain) - 1 is 11, the length without the terminator. Only this exact spelling
    // matches: "void main(void)" or "void  main()" is left alone, and the first occurrence wins
    // even inside a comment.
    if (pos != std::string::npos) out.replace(pos, sizeof(kMain) - 1, newSignature);
    return out;
}

std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to)
{
    // An empty `from` would match at every position without advancing, so the text is returned
    // unchanged.
    if (from.empty()) return text;
    std::string out;
    out.reserve(text.size());
    size_t start = 0;
    // The search resumes at the end of the previous match, so matches never overlap. Replacing
    // "aa" in "aaa" replaces only the first two characters.
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, start)) {
        out.append(text, start, pos - start);
        out += to;
        start = pos + from.size();
    }
    out.append(text, start, std::string::npos);
    return out;
}

std::string MainSwitchBlock(const Switches& switches)
{
    std::string block;
    block += "#define FX_GENERIC_INERTIA ";
    // Each switch is always defined, as 1 or 0, so the shader text can test it with #if.
    block += switches.genericInertia ? "1\n" : "0\n";
    block += "#define FX_MAKE_3D ";
    block += switches.make3D ? "1\n" : "0\n";
    block += "#define FX_MOTION_REVEAL ";
    block += switches.motionReveal ? "1\n" : "0\n";
    block +=
        "vec2 fxUV;\n"
        "vec2 fxUV0;\n"
        "uniform sampler2D revealField;\n"
        "uniform sampler2D inertiaField;\n"
        "uniform float fxInertiaPre;\n"
        "uniform sampler2D inertiaStill;\n"
        "uniform vec2 fxStillTiles;\n";
    return block;
}

std::string AssembleMainBody(const std::string& source, const Switches& switches)
{
    // Renaming happens before the i_uv replacement. ReplaceAll checks no identifier boundary, so
    // "i_uv2" would become "fxUV2". The wrapper main is appended afterwards and keeps its own
    // names.
    const std::string effect = ReplaceAll(RenameFirstMain(source, "void fxMainVexa()"), "i_uv", "fxUV");
    const std::string text = std::string(vexa::glsl::common) + effect + vexa::glsl::wrapper_main;
    // The main switch block carries the inertia uniforms that the side blocks lack.
    return MainSwitchBlock(switches) + vexa::glsl::safe_math + SubstituteCalls(text);
}

std::string AssemblePreBody(const std::string& source)
{
    return AssembleSideProgram(source, kPreSwitchBlock, kPreMainBlock);
}

std::string AssembleStateBody(const std::string& source)
{
    return AssembleSideProgram(source, kStateSwitchBlock, kStateMainBlock);
}

std::string AssembleBinCellsBody(const std::string& source)
{
    return AssembleSideProgram(source, kBinCellsSwitchBlock, kBinCellsMainBlock);
}

std::string AssembleBinsBody(const std::string& source)
{
    return AssembleSideProgram(source, kBinsSwitchBlock, kBinsMainBlock);
}

}  // namespace fx
