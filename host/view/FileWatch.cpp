// FileWatch.cpp: modification time and size through std::filesystem.
#include "host/view/FileWatch.h"

#include <chrono>
#include <filesystem>

namespace vexa::view {

void FileWatch::Watch(const std::string& path)
{
    path_ = path;
    // Both stamps start at the file's current state, so a file that is already there when watching
    // starts is not reported; only later differences count.
    accepted_ = seen_ = Read();
}

FileWatch::Stamp FileWatch::Read() const
{
    Stamp s;
    std::error_code ec;
    const auto status = std::filesystem::status(path_, ec);
    // A missing path, a directory or a failed status all give the default stamp (exists false,
    // zeros), so a removed file compares as a change like any other.
    if (ec || !std::filesystem::is_regular_file(status)) return s;
    const auto modified = std::filesystem::last_write_time(path_, ec);
    const auto size = std::filesystem::file_size(path_, ec);
    if (ec) return s;
    s.exists = true;
    s.modified = int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(modified.time_since_epoch()).count());
    s.size = uint64_t(size);
    return s;
}

bool FileWatch::Check()
{
    const Stamp now = Read();
    const bool settled = now == seen_;
    seen_ = now;
    // Size 100 is accepted, then the file grows: a check reading 200 returns false because the
    // previous check saw 100; the next check reads 200 again and returns true, and keeps doing so
    // until Accept.
    return settled && now != accepted_;
}

}  // namespace vexa::view
