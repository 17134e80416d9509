// FileWatch.h: notices that a file was replaced (the plug-in rebuilt), so the window can load it again.
// A change counts once the file has stopped changing between two checks: a linker still writing the file
// is not caught half-way.
#pragma once
#include <cstdint>
#include <string>

namespace vexa::view {

class FileWatch {
public:
    // Starts watching `path` as it is now.
    void Watch(const std::string& path);
    // Looks at the file. True once per settled change (modification time, size or presence differ from what
    // was last reported, and equal what the previous check saw).
    bool Check();
    const std::string& Path() const { return path_; }

private:
    struct Stamp {
        bool exists = false;
        int64_t modified = 0;  // nanoseconds of the file clock
        uint64_t size = 0;
        bool operator==(const Stamp& o) const { return exists == o.exists && modified == o.modified && size == o.size; }
        bool operator!=(const Stamp& o) const { return !(*this == o); }
    };
    Stamp Read() const;

    std::string path_;
    Stamp reported_, seen_;
};

}  // namespace vexa::view
