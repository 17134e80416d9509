// FileWatch.h: notices that a file was replaced (the plug-in rebuilt), so the window can load it again.
// A change counts once the file has stopped changing between two checks, and it keeps counting until the
// caller accepts it: a file that has paused half-way through being written (which the loader finds
// incomplete) is looked at again at every check until it is whole.
#pragma once
#include <cstdint>
#include <string>

namespace vexa::view {

class FileWatch {
public:
    // Starts watching `path` as it is now.
    void Watch(const std::string& path);
    // Looks at the file. True while there is a settled change not yet accepted (modification time, size or
    // presence differ from what was accepted, and equal what the previous check saw).
    bool Check();
    // The change the last Check() reported is dealt with; the next one counts from it.
    void Accept() { accepted_ = seen_; }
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
    Stamp accepted_, seen_;
};

}  // namespace vexa::view
