// The debris programs: the build of every program and variant and the locations of their uniforms.
#include "fx/debris/DebrisPrograms.h"

#include <cstdio>
#include <string>
#include <utility>

#include "GlslTexts.h"
#include "fx/Assembly.h"
#include "fx/Sizes.h"

namespace fx {

// Aggregate initialisation is positional, so the texts must stay in the member order of
// DebrisSources: vertex, state, atlas, render, tiles, tileQuads, pieces, view.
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
    // Nine significant digits are enough for any float to read back exactly, and the longest such
    // text, sign and exponent included, fits well within 32 characters.
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", double(v));
    std::string s = text;
    // %g drops the point from whole values: 2.0f prints as "2", which GLSL would take as an int,
    // so ".0" makes it "2.0". A text with an exponent, such as "1e+06", is already a float
    // literal.
    if (s.find_first_of(".eE") == std::string::npos) s += ".0";
    return s;
}

// Overloads picked by the field's declared type, so the field macros can set any field without
// naming its type: the int32_t mShape goes through glUniform1i, every other field through
// glUniform1f.
void SetUniform(GLint location, float value)
{
    glUniform1f(location, value);
}

void SetUniform(GLint location, int32_t value)
{
    glUniform1i(location, value);
}

// Only the argument's type matters here; the value is ignored.
const char* GlslType(float)
{
    return "float";
}

const char* GlslType(int32_t)
{
    return "int";
}

std::string GlslValue(float v)
{
    return FloatLiteral(v);
}

// Integers need no suffix: mShape 3 becomes "3".
std::string GlslValue(int32_t v)
{
    return std::to_string(v);
}

// The state program's material uniforms.
std::string StateMaterialDeclarations()
{
    // Emits one uniform per field the state program reads, then mFloor, which is not in the field
    // list and so is appended by hand.
    std::string s;
    // Value-initialised only so that GlslType has an argument of each field's type; the values are
    // never used.
    const DebrisStateUniforms m{};
// #name makes the GLSL name the same as the C++ field name, which the location lookups by name
// rely on.
#define VEXA_FIELD(name, type, programs) \
    VEXA_DEBRIS_IN_STATE_##programs(s += std::string("uniform ") + GlslType(m.name) + " " #name ";\n";)
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
    return s + "uniform float mFloor;\n";
}

// The render programs' material: uniforms, or the values of one material as constants.
std::string RenderMaterialDeclarations(const DebrisRenderUniforms* one)
{
    std::string s;
    // Without `one`, m is a zeroed struct used only for its types, and every field is declared as
    // a uniform.
    const DebrisRenderUniforms m = one ? *one : DebrisRenderUniforms{};
// With `one`, each field becomes a constant instead. For example, the Solid row yields "const int
// mShape = 1;" and "const float mLife = 2.20000005;", since 2.2f printed to nine digits reads
// 2.20000005.
#define VEXA_FIELD(name, type, programs)                                                                     \
    VEXA_DEBRIS_IN_RENDER_##programs(s += one ? std::string("const ") + GlslType(m.name) + " " #name " = " + \
                                                    GlslValue(m.name) + ";\n"                                \
                                              : std::string("uniform ") + GlslType(m.name) + " " #name ";\n";)
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
    return s;
}

}  // namespace

// The numbers the C++ side shares with the pieces, tiles and render programs, then how they see a piece.
std::string DebrisPrograms::ViewBlock() const
{
    std::string s;
    // These numbers become GLSL "const int" lines, such as "const int kPieces = 96;", so the
    // shaders and the C++ side agree on them.
    const std::pair<const char*, int> shared[] = {{"kPieces", kDebrisPieces},
                                                  {"kTilePixels", kDebrisTilePixels},
                                                  {"kTilePiecesOnly", kTilePiecesOnly},
                                                  {"kTilePiecesAndFloor", kTilePiecesAndFloor},
                                                  {"kTileFloorOnly", kTileFloorOnly}};
    for (const auto& [name, value] : shared)
        s += std::string("const int ") + name + " = " + std::to_string(value) + ";\n";
    // The view text follows the constants so that it can use them; a null view leaves only the
    // constants.
    return s + (sources_.view ? sources_.view : "");
}

// A text with the variant's switches and the view block put in after its version line.
std::string DebrisPrograms::Variant(const char* text, const std::string& defines) const
{
    // The defines come before the view block, so switches such as FX_FULL_LOOPS are already
    // defined when the view text is read. A null text is treated as empty.
    return WithDefines(text ? text : "", defines + ViewBlock());
}

// mFloor is set separately because it is not in the field list.
void DebrisPrograms::SetMaterial(const StateLocations& at, const DebrisStateUniforms& m)
{
#define VEXA_FIELD(name, type, programs) VEXA_DEBRIS_IN_STATE_##programs(SetUniform(at.name, m.name);)
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
    SetUniform(at.mFloor, m.mFloor);
}

void DebrisPrograms::SetMaterial(const RenderLocations& at, const DebrisRenderUniforms& m)
{
#define VEXA_FIELD(name, type, programs) VEXA_DEBRIS_IN_RENDER_##programs(SetUniform(at.name, m.name);)
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
}

// Same body as the render overload, but the pieces pass has its own location struct.
void DebrisPrograms::SetMaterial(const PiecesLocations& at, const DebrisRenderUniforms& m)
{
#define VEXA_FIELD(name, type, programs) VEXA_DEBRIS_IN_RENDER_##programs(SetUniform(at.name, m.name);)
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
}

// Each location member is named after its uniform.
#define VEXA_LOC(program, name) program.at.name = program.shader.Location(#name)

// Shared by every render variant, so all of them fill the same RenderLocations layout.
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
#define VEXA_FIELD(name, type, programs) VEXA_DEBRIS_IN_RENDER_##programs(VEXA_LOC(program, name);)
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
}

bool DebrisPrograms::Build(bool fullLoops)
{
    // Stored before any compile so that Ready() and RenderFor() follow this build's mode even when
    // a compile fails.
    fullLoops_ = fullLoops;
    const DebrisSources& src = sources_;
    const std::string quads = Variant(src.tileQuads, "");
    // The uniform form of the render material, shared by the every-material, pieces, empty-tiles
    // and floor-only programs.
    const std::string uniforms = RenderMaterialDeclarations(nullptr);
    // The chain short-circuits at the first failure, leaving later programs uncompiled so Ready()
    // stays false. With full loops, the tiles, empty-tiles and floor-only programs are skipped.
    // The atlas text is compiled as it stands, without the view block.
    if (!state_.shader.Compile(src.vertex, Variant(src.state, StateMaterialDeclarations())) ||
        !atlas_.shader.Compile(src.vertex, src.atlas) ||
        !every_.shader.Compile(quads, Variant(src.render, (fullLoops ? kFullLoopsDefine : "") + uniforms)) ||
        !pieces_.shader.Compile(src.vertex, Variant(src.pieces, uniforms)) ||
        (!fullLoops && !tiles_.shader.Compile(src.vertex, Variant(src.tiles, ""))) ||
        (!fullLoops &&
         (!emptyTiles_.shader.Compile(quads, Variant(src.render, "#define FX_EMPTY_TILES 1\n" + uniforms)) ||
          !floorOnly_.shader.Compile(quads, Variant(src.render, "#define FX_FLOOR_ONLY 1\n" + uniforms)))))
        return false;
    // Created only once; a rebuild keeps the existing array, and Release() sets it back to 0.
    if (tileQuadsVao_ == 0) glGenVertexArrays(1, &tileQuadsVao_);

    // Locations are looked up only after every compile has succeeded.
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
#define VEXA_FIELD(name, type, programs) VEXA_DEBRIS_IN_STATE_##programs(VEXA_LOC(state_, name);)
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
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
#define VEXA_FIELD(name, type, programs) VEXA_DEBRIS_IN_RENDER_##programs(VEXA_LOC(pieces_, name);)
    VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
    return true;
}
#undef VEXA_LOC

bool DebrisPrograms::Ready() const
{
    // The tiles program and the two tile variants are required only without full loops. The
    // one-material variants are never required, since they are made on demand.
    return state_.shader.IsReady() && atlas_.shader.IsReady() && every_.shader.IsReady() && pieces_.shader.IsReady() &&
           tileQuadsVao_ != 0 &&
           (fullLoops_ || (tiles_.shader.IsReady() && emptyTiles_.shader.IsReady() && floorOnly_.shader.IsReady()));
}

// Frees programs that were never built as well, so this works after a partial Build.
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
    // Zeroed so a second Release() does not delete the array again, and the next Build() makes a
    // new one.
    tileQuadsVao_ = 0;
    for (int row = 0; row < kDebrisMaterialCount; ++row) {
        material_[row].shader.FreeGLResources();
        materialNoFloor_[row].shader.FreeGLResources();
        // Cleared so that after a rebuild each material's own program is tried again.
        materialFailed_[row] = false;
    }
}

const DebrisPrograms::RenderProgram& DebrisPrograms::RenderFor(int row, const DebrisRenderUniforms& m,
                                                               const RenderProgram** noFloor)
{
    *noFloor = nullptr;
    // materialFailed_ keeps a failed material from being recompiled on every frame. The 0..8 check
    // matches the shape range of mShape.
    if (fullLoops_ || row < 0 || row >= kDebrisMaterialCount || m.mShape < 0 || m.mShape > 8 || materialFailed_[row])
        return every_;
    RenderProgram& program = material_[row];
    RenderProgram& withoutFloor = materialNoFloor_[row];
    // The constants come from m on the first build for this row. Later calls for the same row
    // reuse the program whatever m they pass. If either program of the pair is missing, both are
    // rebuilt.
    if (!program.shader.IsReady() || !withoutFloor.shader.IsReady()) {
        const std::string defines = "#define FX_MATERIAL 1\n" + RenderMaterialDeclarations(&m);
        const std::string quads = Variant(sources_.tileQuads, "");
        if (!program.shader.Compile(quads, Variant(sources_.render, defines)) ||
            !withoutFloor.shader.Compile(quads, Variant(sources_.render, defines + "#define FX_NO_FLOOR 1\n"))) {
            // Both are freed so that a half-built pair is never kept.
            program.shader.FreeGLResources();
            withoutFloor.shader.FreeGLResources();
            materialFailed_[row] = true;  // the program for every material draws it as well, only slower
            return every_;
        }
        // Locations are looked up only once both programs have compiled.
        ResolveRenderLocations(program);
        ResolveRenderLocations(withoutFloor);
    }
    *noFloor = &withoutFloor;
    return program;
}

}  // namespace fx
