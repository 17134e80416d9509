// ContactSheet.h: a grid of chosen frames, each scaled to one cell and laid over the background, with its
// host time and frame number written under it, plus an optional title line on top. Written as one PNG
// when the render ends.
//
// Layout (all in pixels): font scale s = 2 when the cell is at least 240 wide, else 1; gap g = 4 s;
// label band L = 11 s; cells cellWidth x round(cellWidth * frameHeight / frameWidth);
// width = columns * cellWidth + (columns + 1) * g;
// height = (title ? L : 0) + rows * (cellHeight + L) + (rows + 1) * g, rows = ceil(cells / columns).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/tool/FrameWriter.h"

namespace vexa::tool {

struct SheetLayout {
    int cellWidth = 0, cellHeight = 0;
    int scale = 1, gap = 4, label = 11, title = 0;
    int columns = 1, rows = 1;
    int width = 0, height = 0;
};

SheetLayout ComputeSheetLayout(int frameWidth, int frameHeight, int cellWidth, int cells, int columns, bool hasTitle);

// Frames to show: `cells` evenly spaced over the first `spanSeconds` of a `frames`-long render at `fps`
// (cell k at k * span / cells), as frame numbers, without repeats. Fewer when the render has fewer frames.
std::vector<long> PickSheetFrames(long frames, double fps, double spanSeconds, int cells);

// Collects the picked frames while the render runs. Null with `error` when the folder cannot be made.
std::unique_ptr<FrameWriter> OpenContactSheet(const std::string& path, const std::vector<long>& frames, int frameWidth,
                                              int frameHeight, int cellWidth, int columns, const std::string& title,
                                              const Background& background, std::string* error);

}  // namespace vexa::tool
