// PluginFile.h: the plug-in file as a window host loads it while a developer rebuilds it.
//
// The window never maps the file it watches. Each load takes a private copy of it (in a folder of its own
// under the temporary folder) and loads the copy, so a `cp` or a linker writing over the watched file cannot
// change the code that is running. A copy is made only of a complete library (IsCompleteLibrary) and only if
// the file did not change while it was copied; otherwise the load waits for the next settled change.
#pragma once
#include <cstdint>
#include <string>

namespace vexa::view {

// True when `path` holds a whole ELF shared library of this machine's word size: the header, the program and
// section header tables and every segment and section lie inside the file. A file that a linker or a copy is
// still writing fails this (its tables point past its end, or its header is not written yet). False with
// `why` ("ends at 4096 bytes, its sections reach 812345") otherwise.
bool IsCompleteLibrary(const std::string& path, std::string* why);

class PluginCopies {
public:
    PluginCopies() = default;
    ~PluginCopies();  // removes every copy and the folder
    PluginCopies(const PluginCopies&) = delete;
    PluginCopies& operator=(const PluginCopies&) = delete;

    // Copies `path` into the private folder under a new name that keeps the file name, once `path` is a
    // complete library, and checks that it did not change while it was read and that the copy is complete.
    // Returns the copy's path, or "" with `error` (which names `path`, never the copy). `busy` is set when the
    // file is not a complete library or changed during the copy: a file being written, worth looking at again
    // once it changes (or a broken file, which the caller reports when the user asked for the load).
    std::string Copy(const std::string& path, std::string* error, bool* busy);
    // Deletes a copy made by Copy() (a loaded library stays mapped until it is unloaded).
    void Remove(const std::string& copy);
    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;  // made by the first Copy()
    uint64_t next_ = 0;
};

}  // namespace vexa::view
