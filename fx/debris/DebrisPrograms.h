// DebrisPrograms.h: the debris layer's programs and their variants, with the locations of their uniforms looked
// up once per build. The state, atlas, pieces and tiles programs are one each; the render program has variants:
//   every material   the material as uniforms; with FX_FULL_LOOPS every pixel visits every piece (and no
//                    tiles program is built)
//   empty tiles      FX_EMPTY_TILES: the effect output alone, for the tiles that list nothing
//   floor only       FX_FLOOR_ONLY: for the tiles that list floor shadows and no piece
//   one material     its values as constants (made the first time that material is wanted), and its variant
//                    with FX_NO_FLOOR for the tiles that list pieces and no floor shadow
// All calls with the instance's context current; Release() in the GL clean-up.
#pragma once
#include <string>

#include "ffgl/GL.h"
#include "ffgl/Shader.h"
#include "fx/debris/DebrisMaterials.h"

namespace fx {

constexpr int kDebrisPieces = 96;

// The kinds of tile a debris render program can be drawn over, bits of its "tileKinds" (tile lists that list
// pieces and no floor shadow, both, floor shadows alone).
enum DebrisTileKind : int { kTilePiecesOnly = 1, kTilePiecesAndFloor = 2, kTileFloorOnly = 4 };

// Texts of the debris programs. The defaults are the built-in texts; tests may hand in others.
struct DebrisSources {
    const char* vertex;  // full-viewport quad: the state, atlas and tiles passes
    const char* state;
    const char* atlas;
    const char* render;
    const char* tiles;
    const char* tileQuads;  // vertex shader of the render programs: one quad per tile, or one over the view
    const char* pieces;     // per-piece terms of the tile lists and the floor shadows
    const char* view;       // put before the state, pieces, tiles and render texts (and the tile quads'): how they
                            // see a piece, after the numbers they share with the C++ side
};
DebrisSources DefaultDebrisSources();

class DebrisPrograms {
public:
    struct StateLocations {
        GLint fxTex, s0Tex, s1Tex, s2Tex, s3Tex, physTex, fieldTex, motionTex;
        GLint useMotion, dt, amount, inertia, seed, stage, aspect;
#define VEXA_FIELD(name, type, programs) VEXA_DEBRIS_IN_STATE_##programs(GLint name;)
        VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
        GLint mFloor;
    };
    struct AtlasLocations {
        GLint fxTex, prevAtlas, s0Tex, s2Tex, aspect;
    };
    struct RenderLocations {
        GLint fxTex, atlasTex, s0Tex, s1Tex, s2Tex, s3Tex, tileLists, aspect, ptime, lastDt, tileScale;
        GLint viewportPx, tileGrid, tileClip, tileKinds, piecesTex;
#define VEXA_FIELD(name, type, programs) VEXA_DEBRIS_IN_RENDER_##programs(GLint name;)
        VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
    };
    struct TilesLocations {
        GLint piecesTex, aspect, tileScale;
    };
    struct PiecesLocations {
        GLint s0Tex, s1Tex, s2Tex, s3Tex, aspect, lastDt;
#define VEXA_FIELD(name, type, programs) VEXA_DEBRIS_IN_RENDER_##programs(GLint name;)
        VEXA_DEBRIS_MATERIAL_FIELDS(VEXA_FIELD)
#undef VEXA_FIELD
    };
    // A program and where its uniforms are; a uniform the driver dropped as unused stays -1 (its set is a no-op).
    template <class Locations>
    struct Program {
        ffglex::FFGLShader shader;
        Locations at{};
    };
    using RenderProgram = Program<RenderLocations>;

    // The material uniforms of each program, on the bound program.
    static void SetMaterial(const StateLocations& at, const DebrisStateUniforms& m);
    static void SetMaterial(const RenderLocations& at, const DebrisRenderUniforms& m);
    static void SetMaterial(const PiecesLocations& at, const DebrisRenderUniforms& m);

    explicit DebrisPrograms(const DebrisSources& sources) : sources_(sources) {}
    DebrisPrograms(const DebrisPrograms&) = delete;
    DebrisPrograms& operator=(const DebrisPrograms&) = delete;

    // Builds every program but the one-material variants: with full loops, the render program for every
    // material with FX_FULL_LOOPS and no tiles program. False at the first failure (already reported); the
    // caller then releases.
    bool Build(bool fullLoops);
    // Frees every program and variant and the tile quads' vertex array. Context current; safe to call twice.
    void Release();
    // Whether the programs of the last Build are all there.
    bool Ready() const;

    // The render program for material row `row` with uniforms `m`: the one built for that material alone (made
    // the first time it is wanted), or the one for every material, with full loops, for a shape outside 0..8
    // or when that build failed. *noFloor: the material's program for tiles without floor shadows, made with
    // it; nullptr with the program for every material.
    const RenderProgram& RenderFor(int row, const DebrisRenderUniforms& m, const RenderProgram** noFloor);

    const Program<StateLocations>& State() const
    {
        return state_;
    }
    const Program<AtlasLocations>& Atlas() const
    {
        return atlas_;
    }
    const Program<PiecesLocations>& Pieces() const
    {
        return pieces_;
    }
    const Program<TilesLocations>& Tiles() const
    {
        return tiles_;
    }
    const RenderProgram& EmptyTiles() const
    {
        return emptyTiles_;
    }
    const RenderProgram& FloorOnly() const
    {
        return floorOnly_;
    }
    GLuint TileQuadsVao() const
    {
        return tileQuadsVao_;
    }

private:
    static void ResolveRenderLocations(RenderProgram& program);
    std::string ViewBlock() const;
    std::string Variant(const char* text, const std::string& defines) const;

    DebrisSources sources_;
    bool fullLoops_ = false;
    Program<StateLocations> state_;
    Program<AtlasLocations> atlas_;
    Program<PiecesLocations> pieces_;
    Program<TilesLocations> tiles_;
    RenderProgram every_;                                  // the render program for every material
    RenderProgram emptyTiles_;                             // ... for tiles that list nothing
    RenderProgram floorOnly_;                              // ... for tiles that list floor shadows and no piece
    RenderProgram material_[kDebrisMaterialCount];         // one render program per material row
    RenderProgram materialNoFloor_[kDebrisMaterialCount];  // and its program for tiles without floor shadows
    bool materialFailed_[kDebrisMaterialCount] = {};
    GLuint tileQuadsVao_ = 0;  // no attributes: the render programs' vertices come from their ids
};

}  // namespace fx
