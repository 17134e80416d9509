// The debris programs: the build of every program and variant and the locations of their uniforms.
#include "fx/debris/DebrisPrograms.h"

#include <cstdio>
#include <string>
#include <utility>

#include "GlslTexts.h"
#include "fx/Assembly.h"
#include "fx/Sizes.h"

namespace fx {

DebrisSources DefaultDebrisSources()
{
    return DebrisSources{vexa::glsl::analysis_vert,      vexa::glsl::debris_state_frag,
                         vexa::glsl::debris_atlas_frag,  vexa::glsl::debris_render_frag,
                         vexa::glsl::debris_tiles_frag,  vexa::glsl::debris_tile_quads_vert,
                         vexa::glsl::debris_pieces_frag, vexa::glsl::debris_view};
}

namespace {

// A GLSL float literal that reads back as exactly `v`.
std::string FloatLiteral(float v)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(v));
    std::string s = text;
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

// The lines that build the render program for one material (FX_MATERIAL and its values).
std::string MaterialDefines(const DebrisRenderUniforms& m)
{
    std::string s = "#define FX_MATERIAL 1\n";
    const std::pair<const char*, float> values[] = {
        {"kLife", m.mLife},         {"kStretch", m.mStretch}, {"kExpand", m.mExpand}, {"kTwinkle", m.mTwinkle},
        {"kAdditive", m.mAdditive}, {"kQuant", m.mQuant},     {"kFlutA", m.mFlutA},   {"kFlutW", m.mFlutW}};
    for (const auto& [name, value] : values)
        s += std::string("const float ") + name + " = " + FloatLiteral(value) + ";\n";
    s += "const int kShape = " + std::to_string(m.mShape) + ";\n";
    return s;
}

}  // namespace

// The numbers the C++ side shares with the pieces, tiles and render programs, then how they see a piece.
std::string DebrisPrograms::ViewBlock() const
{
    std::string s;
    const std::pair<const char*, int> shared[] = {{"kPieces", kDebrisPieces},
                                                  {"kTilePixels", kDebrisTilePixels},
                                                  {"kTilePiecesOnly", kTilePiecesOnly},
                                                  {"kTilePiecesAndFloor", kTilePiecesAndFloor},
                                                  {"kTileFloorOnly", kTileFloorOnly}};
    for (const auto& [name, value] : shared)
        s += std::string("const int ") + name + " = " + std::to_string(value) + ";\n";
    return s + (sources_.view ? sources_.view : "");
}

// A text with the variant's switches and the view block put in after its version line.
std::string DebrisPrograms::Variant(const char* text, const std::string& defines) const
{
    return WithDefines(text ? text : "", defines + ViewBlock());
}

// Each location member is named after its uniform.
#define VEXA_LOC(program, name) program.at.name = program.shader.Location(#name)

void DebrisPrograms::ResolveRenderLocations(RenderProgram& program)
{
    VEXA_LOC(program, fxTex);
    VEXA_LOC(program, atlasTex);
    VEXA_LOC(program, s0Tex);
    VEXA_LOC(program, s1Tex);
    VEXA_LOC(program, s2Tex);
    VEXA_LOC(program, s3Tex);
    VEXA_LOC(program, tileLists);
    VEXA_LOC(program, aspect);
    VEXA_LOC(program, ptime);
    VEXA_LOC(program, lastDt);
    VEXA_LOC(program, tileScale);
    VEXA_LOC(program, viewportPx);
    VEXA_LOC(program, tileGrid);
    VEXA_LOC(program, tileClip);
    VEXA_LOC(program, tileKinds);
    VEXA_LOC(program, piecesTex);
    VEXA_LOC(program, mLife);
    VEXA_LOC(program, mStretch);
    VEXA_LOC(program, mExpand);
    VEXA_LOC(program, mTwinkle);
    VEXA_LOC(program, mAdditive);
    VEXA_LOC(program, mQuant);
    VEXA_LOC(program, mFlutA);
    VEXA_LOC(program, mFlutW);
    VEXA_LOC(program, mShape);
}

bool DebrisPrograms::Build(bool fullLoops)
{
    fullLoops_ = fullLoops;
    const DebrisSources& src = sources_;
    const std::string quads = Variant(src.tileQuads, "");
    if (!state_.shader.Compile(src.vertex, src.state) || !atlas_.shader.Compile(src.vertex, src.atlas) ||
        !every_.shader.Compile(quads, Variant(src.render, fullLoops ? kFullLoopsDefine : "")) ||
        !pieces_.shader.Compile(src.vertex, Variant(src.pieces, "")) ||
        (!fullLoops && !tiles_.shader.Compile(src.vertex, Variant(src.tiles, ""))) ||
        (!fullLoops && (!emptyTiles_.shader.Compile(quads, Variant(src.render, "#define FX_EMPTY_TILES 1\n")) ||
                        !floorOnly_.shader.Compile(quads, Variant(src.render, "#define FX_FLOOR_ONLY 1\n")))))
        return false;
    if (tileQuadsVao_ == 0) glGenVertexArrays(1, &tileQuadsVao_);

    VEXA_LOC(state_, fxTex);
    VEXA_LOC(state_, s0Tex);
    VEXA_LOC(state_, s1Tex);
    VEXA_LOC(state_, s2Tex);
    VEXA_LOC(state_, s3Tex);
    VEXA_LOC(state_, physTex);
    VEXA_LOC(state_, fieldTex);
    VEXA_LOC(state_, motionTex);
    VEXA_LOC(state_, useMotion);
    VEXA_LOC(state_, dt);
    VEXA_LOC(state_, amount);
    VEXA_LOC(state_, inertia);
    VEXA_LOC(state_, seed);
    VEXA_LOC(state_, stage);
    VEXA_LOC(state_, aspect);
    VEXA_LOC(state_, mG);
    VEXA_LOC(state_, mTau);
    VEXA_LOC(state_, mInherit);
    VEXA_LOC(state_, mPop);
    VEXA_LOC(state_, mSpin);
    VEXA_LOC(state_, mLife);
    VEXA_LOC(state_, mSizeMin);
    VEXA_LOC(state_, mSizeMax);
    VEXA_LOC(state_, mSpawn);
    VEXA_LOC(state_, mDrip);
    VEXA_LOC(state_, mTurb);
    VEXA_LOC(state_, mSizeBy);
    VEXA_LOC(state_, mRest);
    VEXA_LOC(state_, mFric);
    VEXA_LOC(state_, mCollide);
    VEXA_LOC(state_, mFloor);

    VEXA_LOC(atlas_, fxTex);
    VEXA_LOC(atlas_, prevAtlas);
    VEXA_LOC(atlas_, s0Tex);
    VEXA_LOC(atlas_, s2Tex);
    VEXA_LOC(atlas_, aspect);

    ResolveRenderLocations(every_);
    ResolveRenderLocations(emptyTiles_);
    ResolveRenderLocations(floorOnly_);

    VEXA_LOC(tiles_, piecesTex);
    VEXA_LOC(tiles_, aspect);
    VEXA_LOC(tiles_, tileScale);

    VEXA_LOC(pieces_, s0Tex);
    VEXA_LOC(pieces_, s1Tex);
    VEXA_LOC(pieces_, s2Tex);
    VEXA_LOC(pieces_, s3Tex);
    VEXA_LOC(pieces_, aspect);
    VEXA_LOC(pieces_, lastDt);
    VEXA_LOC(pieces_, mStretch);
    VEXA_LOC(pieces_, mExpand);
    VEXA_LOC(pieces_, mFlutA);
    return true;
}
#undef VEXA_LOC

bool DebrisPrograms::Ready() const
{
    return state_.shader.IsReady() && atlas_.shader.IsReady() && every_.shader.IsReady() && pieces_.shader.IsReady() &&
           tileQuadsVao_ != 0 &&
           (fullLoops_ || (tiles_.shader.IsReady() && emptyTiles_.shader.IsReady() && floorOnly_.shader.IsReady()));
}

void DebrisPrograms::Release()
{
    state_.shader.FreeGLResources();
    atlas_.shader.FreeGLResources();
    every_.shader.FreeGLResources();
    tiles_.shader.FreeGLResources();
    pieces_.shader.FreeGLResources();
    emptyTiles_.shader.FreeGLResources();
    floorOnly_.shader.FreeGLResources();
    if (tileQuadsVao_ != 0) glDeleteVertexArrays(1, &tileQuadsVao_);
    tileQuadsVao_ = 0;
    for (int row = 0; row < kDebrisMaterialCount; ++row) {
        material_[row].shader.FreeGLResources();
        materialNoFloor_[row].shader.FreeGLResources();
        materialFailed_[row] = false;
    }
}

const DebrisPrograms::RenderProgram& DebrisPrograms::RenderFor(int row, const DebrisRenderUniforms& m,
                                                               const RenderProgram** noFloor)
{
    *noFloor = nullptr;
    if (fullLoops_ || row < 0 || row >= kDebrisMaterialCount || m.mShape < 0 || m.mShape > 8 || materialFailed_[row])
        return every_;
    RenderProgram& program = material_[row];
    RenderProgram& withoutFloor = materialNoFloor_[row];
    if (!program.shader.IsReady() || !withoutFloor.shader.IsReady()) {
        const std::string defines = MaterialDefines(m);
        const std::string quads = Variant(sources_.tileQuads, "");
        if (!program.shader.Compile(quads, Variant(sources_.render, defines)) ||
            !withoutFloor.shader.Compile(quads, Variant(sources_.render, defines + "#define FX_NO_FLOOR 1\n"))) {
            program.shader.FreeGLResources();
            withoutFloor.shader.FreeGLResources();
            materialFailed_[row] = true;  // the program for every material draws it as well, only slower
            return every_;
        }
        ResolveRenderLocations(program);
        ResolveRenderLocations(withoutFloor);
    }
    *noFloor = &withoutFloor;
    return program;
}

}  // namespace fx
