// Assembly.h: turns an effect's one fragment text into the bodies of its main, pre, state and bin programs,
// and makes a program's variants (WithDefines). Pure text work, no GL. The kit completes each body with its
// fragment header and the uniform lines.
#pragma once
#include <string>

namespace fx {

struct Switches {
    bool genericInertia = true;  // FX_GENERIC_INERTIA: the source mentions neither "bodyVel" nor "inertia"
    bool make3D = false;         // FX_MAKE_3D
    bool motionReveal = true;    // FX_MOTION_REVEAL: the framework owns the motion parameters
};

// True when the source (comments included) contains neither "bodyVel" nor "inertia".
bool WantsGenericInertia(const std::string& source);

// One pass of the call substitution: every `name` followed by optional blanks/tabs and "(", and not preceded
// by a letter, digit, '.' or '_', becomes `replacement`.
std::string SubstituteCall(const std::string& text, const char* name, const char* replacement);
// The seven passes in their fixed order: smoothstep, normalize, sqrt, pow, atan, log2, log.
std::string SubstituteCalls(const std::string& text);

// Replaces the first "void main()" by `newSignature`; unchanged when absent.
std::string RenameFirstMain(const std::string& source, const char* newSignature);
// Plain substring replacement of every occurrence, left to right.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to);

std::string MainSwitchBlock(const Switches& switches);
std::string AssembleMainBody(const std::string& source, const Switches& switches);
std::string AssemblePreBody(const std::string& source);
std::string AssembleStateBody(const std::string& source);
// The two bin programs (EnableBins): FX_BIN_CELLS and FX_BINS defined, fxBinCell and fxBin of each texel.
std::string AssembleBinCellsBody(const std::string& source);
std::string AssembleBinsBody(const std::string& source);

// The fixed `main` blocks of the pre and state programs.
extern const char* const kPreMainBlock;
extern const char* const kStateMainBlock;
extern const char* const kBinCellsMainBlock;
extern const char* const kBinsMainBlock;
// Builds a program with every pixel visiting every candidate: the main program (FXBase::SetFullLoops) and the
// debris render program.
extern const char* const kFullLoopsDefine;

// `lines` (whole lines: defines, constants) put where a program's switches belong: right after the text's
// "#version" line when it opens with one, else before everything. The one way a variant of a program is made.
std::string WithDefines(const std::string& text, const std::string& lines);

}  // namespace fx
