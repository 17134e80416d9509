// FileBrowser.cpp: folder listings by std::filesystem.
#include "host/view/FileBrowser.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "host/tool/FrameSource.h"

namespace vexa::view {
namespace {

namespace fs = std::filesystem;

std::string Lower(std::string text)
{
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// .json is checked before the picture test, which is given the whole path; any other extension is
// matched against the video list in lower case, e.g. "Clip.MOV" gives Video.
FileKind KindOf(const std::string& path)
{
    const std::string ext = Lower(fs::path(path).extension().string());
    if (ext == ".json") return FileKind::Preset;
    if (tool::IsStillImage(path)) return FileKind::Picture;
    for (const char* video : {".mp4", ".mov", ".m4v", ".mkv", ".webm", ".avi", ".gif", ".mpg", ".mpeg", ".wmv", ".flv",
                              ".ogv", ".mts", ".ts", ".hap", ".mxf"}) {
        if (ext == video) return FileKind::Video;
    }
    return FileKind::Other;
}

bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error)
{
    entries->clear();
    std::error_code ec;
    // An empty folder means the current one; entries that cannot be read for lack of permission
    // are skipped rather than failing the listing.
    fs::directory_iterator it(folder.empty() ? "." : folder, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
        *error = "cannot list the folder '" + folder + "': " + ec.message();
        return false;
    }
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        // Names starting with a dot are hidden and left out.
        if (name.empty() || name[0] == '.') continue;
        std::error_code typeError;
        // If the entry's type cannot be read, it is not treated as a folder and is classed by its
        // name instead.
        FolderEntry e{name, entry.is_directory(typeError) ? FileKind::Folder : KindOf(name)};
        if (e.kind != FileKind::Other) entries->push_back(e);
    }
    // Folders sort first; names then compare without case, and only an exact tie of the lowered
    // names falls back to byte order, so "B" sorts before "b".
    std::sort(entries->begin(), entries->end(), [](const FolderEntry& a, const FolderEntry& b) {
        const bool aFolder = a.kind == FileKind::Folder, bFolder = b.kind == FileKind::Folder;
        if (aFolder != bFolder) return aFolder;
        const std::string al = Lower(a.name), bl = Lower(b.name);
        return al != bl ? al < bl : a.name < b.name;
    });
    return true;
}

std::string ParentFolder(const std::string& folder)
{
    // Made absolute and normalised, so "." and "a/../b" resolve to real paths; a trailing
    // separator leaves an empty file name, which the next line strips.
    fs::path p = fs::absolute(folder.empty() ? "." : folder).lexically_normal();
    if (p.has_filename() == false && p != p.root_path()) p = p.parent_path();  // "a/b/" -> "a/b"
    const fs::path parent = p.parent_path();
    // Example: "/home/vj" gives "/home"; the root's parent is the root itself.
    return (parent.empty() ? p : parent).string();
}

}  // namespace vexa::view
