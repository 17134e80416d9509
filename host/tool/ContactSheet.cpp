// ContactSheet.cpp: picking, scaling, labelling and tiling frames into one PNG.
#include "host/tool/ContactSheet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/tool/Text.h"

namespace vexa::tool {
namespace {

// The dark grey shows in the gaps around the cells; the light grey is used for the title and
// labels.
const Colour8 kSheetColour{28, 28, 28, 255};
const Colour8 kLabelColour{225, 225, 225, 255};

// A FrameWriter that draws each picked frame into its grid cell as it arrives and ignores all
// other frames. The sheet stays in memory until Finish writes it.
class ContactSheet : public FrameWriter {
public:
    ContactSheet(std::string path, const std::vector<long>& frames, SheetLayout layout, std::string title,
                 Background background)
        : path_(std::move(path)), layout_(layout), title_(std::move(title)), background_(background)
    {
        // The frame's position in the list fixes its cell; a repeated frame number keeps its last
        // position.
        for (size_t i = 0; i < frames.size(); ++i) slotOf_[frames[i]] = int(i);
        sheet_ = Image(layout.width, layout.height);
        FillRect(sheet_, 0, 0, layout.width, layout.height, kSheetColour);
        if (!title_.empty()) {
            DrawText(sheet_, layout.gap, layout.gap + layout.scale, title_, layout.scale, kLabelColour);
        }
    }

    bool Write(long frame, double seconds, const Image& premultiplied, std::string*) override
    {
        const auto slot = slotOf_.find(frame);
        // Frames that were not picked still report success, so the render carries on.
        if (slot == slotOf_.end()) return true;
        const SheetLayout& l = layout_;
        // Cells fill row by row: with 3 columns, slot 4 lands in column 1, row 1.
        const int column = slot->second % l.columns, row = slot->second / l.columns;
        const int left = l.gap + column * (l.cellWidth + l.gap);
        // Measured from the top: the title band, then each earlier row's cell, label band and gap.
        const int top = l.title + l.gap + row * (l.cellHeight + l.label + l.gap);
        const Image cell =
            Flatten(Resized(premultiplied, l.cellWidth, l.cellHeight), background_, std::max(4, l.cellHeight / 12));
        for (int y = 0; y < l.cellHeight; ++y) {
            // Cell row y (bottom first) lands on sheet row `top + cellHeight - 1 - y` counted from the top.
            const int sheetY = sheet_.height - 1 - (top + l.cellHeight - 1 - y);
            std::copy(cell.At(0, y), cell.At(0, y) + size_t(l.cellWidth) * 4, sheet_.At(left, sheetY));
        }
        char label[64];
        // The buffer is 64 bytes, and snprintf truncates any longer label.
        std::snprintf(label, sizeof label, "t %.2f s   #%ld", seconds, frame);
        DrawText(sheet_, left, top + l.cellHeight + l.scale, label, l.scale, kLabelColour);
        return true;
    }

    // Nothing reaches the disk until this single PNG write.
    bool Finish(std::string* error) override { return WritePng(path_, sheet_, error); }

private:
    std::string path_;
    SheetLayout layout_;
    std::string title_;
    Background background_;
    std::map<long, int> slotOf_;
    Image sheet_;
};

}  // namespace

SheetLayout ComputeSheetLayout(int frameWidth, int frameHeight, int cellWidth, int cells, int columns, bool hasTitle)
{
    SheetLayout l;
    l.cellWidth = std::max(1, cellWidth);
    // The cell height keeps the frame's aspect ratio: a 320-wide cell of a 1920x1080 frame is 180
    // high.
    l.cellHeight = std::max(1, int(std::lround(double(l.cellWidth) * frameHeight / frameWidth)));
    // For example, a cellWidth of 320 gives scale 2, gap 8 and a label band of 22.
    l.scale = l.cellWidth >= 240 ? 2 : 1;
    l.gap = 4 * l.scale;
    l.label = 11 * l.scale;
    l.title = hasTitle ? l.label : 0;
    // Columns are clamped to between 1 and the number of cells, so few frames do not widen the
    // sheet. Rows round up: 7 cells in 3 columns make 3 rows.
    l.columns = std::max(1, std::min(columns, std::max(1, cells)));
    l.rows = std::max(1, (cells + l.columns - 1) / l.columns);
    // For example, 3 columns of 320 with gaps of 8 give 960 + 4 * 8 = 992.
    l.width = l.columns * l.cellWidth + (l.columns + 1) * l.gap;
    l.height = l.title + l.rows * (l.cellHeight + l.label) + (l.rows + 1) * l.gap;
    return l;
}

std::vector<long> PickSheetFrames(long frames, double fps, double spanSeconds, int cells)
{
    std::vector<long> picked;
    if (frames <= 0 || cells <= 0) return picked;
    for (int k = 0; k < cells; ++k) {
        // Converts cell k's time to a frame number, capped at the last frame. With a 10 s span, 5
        // cells and 25 fps, this gives frames 0, 50, 100, 150 and 200.
        const long f = std::min(frames - 1, long(std::lround(double(k) * spanSeconds / cells * fps)));
        // Only strictly increasing frames are kept. When several times round to the same frame or
        // cap at the last one, the list is shorter than `cells`.
        if (picked.empty() || f > picked.back()) picked.push_back(f);
    }
    return picked;
}

std::unique_ptr<FrameWriter> OpenContactSheet(const std::string& path, const std::vector<long>& frames, int frameWidth,
                                              int frameHeight, int cellWidth, int columns, const std::string& title,
                                              const Background& background, std::string* error)
{
    // The folder is created before any layout work; if that fails, null is returned with `error`
    // set.
    if (!MakeParentFolder(path, error)) return nullptr;
    const SheetLayout layout =
        ComputeSheetLayout(frameWidth, frameHeight, cellWidth, int(frames.size()), columns, !title.empty());
    return std::make_unique<ContactSheet>(path, frames, layout, title, background);
}

}  // namespace vexa::tool
