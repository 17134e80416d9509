// BinPasses.h: candidate lists per bin, for an effect whose main pass searches a window of candidates around
// each pixel (EnableBins). Right after the pre pass, two small passes from the effect's own text write:
//   binCells (the request's cellsW x cellsH, GL_RGBA32F, optional): fxBinCell of each texel, a per-cell table;
//   binLists (BinListSize, GL_RGBA32F): fxBin of each texel, texelsPerBin texels per bin, holding the
//     candidates that can reach the bin in the order the main pass visits them.
// The main pass reads "binLists" with "binLayout"; what the texels mean is the effect's.
// Both targets are created lazily when their size changes and released in the GL clean-up. A cell table that
// follows named parameters (BinRequest::cellsFollow) is drawn again only when they or the render size change.
#pragma once
#include <string>
#include <vector>

#include "ffgl/GL.h"
#include "ffgl/Plugin.h"
#include "ffgl/Quad.h"
#include "fx/EffectProgram.h"
#include "fx/FXBase.h"
#include "fx/Sizes.h"
#include "fx/gl/RenderTarget.h"

namespace fx {

// What the bin passes read of a frame.
struct BinFrameInputs {
    FrameInputs frame;
    GLuint preTex = 0;
    Size2 preSize;
    Size2 scaled;  // the render size: "resolution" of both passes and the size rule of the lists
    int maxTexture = 16384;
};

class BinPasses {
public:
    BinPasses() = default;
    BinPasses(const BinPasses&) = delete;
    BinPasses& operator=(const BinPasses&) = delete;

    // Compiles the programs (the cells program only with a cell table). False: a compile error, already
    // reported; nothing held.
    bool InitGL(const ffglqs::Plugin& plugin, const BinRequest& request, const std::string& cellsBody,
                const std::string& listsBody);
    // Frees the programs and both targets, forgets the sizes. Context current; safe to call twice.
    void Release();

    // Draws the cell table and the lists of this frame (framebuffer scopes; the viewport is left set, the
    // caller restores the host's). Afterwards Ready() says whether the main pass has lists this frame.
    void Draw(const ffglqs::Plugin& plugin, const ffglex::FFGLScreenQuad& quad, const BinFrameInputs& in);
    // Marks this frame as one without lists (the main pass then searches without them).
    void Skip() { ready_ = false; }

    bool Ready() const { return ready_; }
    GLuint ListsTexture() const { return lists_.Texture(); }
    // "binLayout": (margin, texels per bin, columns, rows); zeros when there are no lists this frame.
    void Layout(GLint out[4]) const;
    // On the bound main program: the lists, when there are some this frame, and "binLayout".
    void Bind(const EffectLocations& at, UnitBindings& units) const;
    Size2 ListsSize() const { return listsSize_; }
    const RenderTarget& Lists() const { return lists_; }
    const RenderTarget& Cells() const { return cells_; }
    // How often the cell table has been drawn since the programs were compiled.
    int CellDraws() const { return cellDraws_; }

private:
    void BindInputs(const EffectProgram& program, const BinFrameInputs& in, UnitBindings& units) const;

    // Whether the cell table must be drawn this frame; if so, remembers what it is drawn for.
    bool CellsStale(const BinFrameInputs& in);

    BinRequest request_;
    std::vector<const ffglqs::Param*> cellsFollow_;  // resolved at InitGL; a name not found: drawn every frame
    std::vector<float> cellsKey_;                    // the values the table was drawn for, then the render size
    bool cellsDrawn_ = false;
    int cellDraws_ = 0;
    EffectProgram cellsProgram_, listsProgram_;
    RenderTarget cells_, lists_;
    Size2 listsSize_;
    bool ready_ = false;
};

}  // namespace fx
