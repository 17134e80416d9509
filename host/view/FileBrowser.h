// FileBrowser.h: what the window's file browser lists. A VJ picks pictures, videos and presets by clicking
// through folders instead of typing paths; the listing shows sub-folders first, then the files the window can
// open (pictures, videos, presets), each group sorted by name, and leaves out hidden entries and other files.
#pragma once
#include <string>
#include <vector>

namespace vexa::view {

enum class FileKind { Folder, Picture, Video, Preset, Other };

// By the file name's extension, in any case: pictures (as vexahost reads them), videos (anything usual that
// ffmpeg decodes) and presets (.json). Folders are not told by name: ListFolder() marks them.
FileKind KindOf(const std::string& path);

struct FolderEntry {
    std::string name;  // the file or folder name, without the folder
    FileKind kind = FileKind::Other;
};

// The entries of `folder` the browser shows, in its order. False with `error` when the folder cannot be read.
bool ListFolder(const std::string& folder, std::vector<FolderEntry>* entries, std::string* error);

// The folder above `folder` ("/" stays "/").
std::string ParentFolder(const std::string& folder);

}  // namespace vexa::view
