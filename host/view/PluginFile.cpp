// PluginFile.cpp: the ELF completeness check and the private copies.
#include "host/view/PluginFile.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vexa::view {
namespace {

namespace fs = std::filesystem;

#if UINTPTR_MAX > 0xffffffffu
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
using Shdr = Elf64_Shdr;
// A 64-bit host accepts only ELFCLASS64 libraries and a 32-bit host only ELFCLASS32, so a library
// built for the other word size is rejected as not for this machine.
constexpr unsigned char kClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
using Shdr = Elf32_Shdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif

// Reads `size` bytes at `offset`; false when the file is shorter.
bool ReadAt(FILE* file, uint64_t offset, void* data, size_t size)
{
    // Both the seek and a full read must succeed, so a table entry that starts inside the file but
    // ends past it also gives false.
    return std::fseek(file, long(offset), SEEK_SET) == 0 && std::fread(data, 1, size, file) == size;
}

// A file's identity for change detection. Two stamps of files that could not be stat'ed compare
// equal, because both keep ok false and zeros.
struct Stamp {
    bool ok = false;
    int64_t modifiedNs = 0;
    int64_t size = 0;
    bool operator==(const Stamp& o) const { return ok == o.ok && modifiedNs == o.modifiedNs && size == o.size; }
};

Stamp StampOf(const std::string& path)
{
    struct stat s {};
    Stamp stamp;
    if (stat(path.c_str(), &s) != 0) return stamp;
    stamp.ok = true;
    // Seconds and nanoseconds folded into one count: 2 s and 5 ns give 2000000005, so a rewrite
    // within the same second still changes the stamp.
    stamp.modifiedNs = int64_t(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec;
    stamp.size = int64_t(s.st_size);
    return stamp;
}

// Copies `from` to `to` byte for byte. False with `error` naming `from`.
bool CopyBytes(const std::string& from, const std::string& to, std::string* error)
{
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in) {
        *error = "cannot read '" + from + "': " + std::strerror(errno);
        return false;
    }
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        *error = "cannot copy '" + from + "' to the temporary folder: " + std::strerror(errno);
        std::fclose(in);
        return false;
    }
    // Copies in 64 KiB chunks; a short write ends the loop at once.
    std::vector<char> buffer(1 << 16);
    bool ok = true;
    for (size_t n; ok && (n = std::fread(buffer.data(), 1, buffer.size(), in)) > 0;)
        ok = std::fwrite(buffer.data(), 1, n, out) == n;
    // A zero from fread means either end of file or a read error, and ferror tells the two apart.
    ok = ok && !std::ferror(in);
    if (!ok) *error = "cannot copy '" + from + "' to the temporary folder: " + std::strerror(errno);
    std::fclose(in);
    // Closing `out` flushes what is still buffered, so a close failure also fails the copy; it
    // replaces the message only when no earlier error was set.
    if (std::fclose(out) != 0 && ok) {
        *error = "cannot copy '" + from + "' to the temporary folder: " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

}  // namespace

bool IsCompleteLibrary(const std::string& path, std::string* why)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        *why = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    std::fseek(file, 0, SEEK_END);
    // The size comes from seeking to the end; a negative ftell counts as 0 bytes.
    const uint64_t size = uint64_t(std::max(0L, std::ftell(file)));
    Ehdr header{};
    bool ok = ReadAt(file, 0, &header, sizeof header);
    // A file shorter than an ELF header fails ReadAt and lands here just like a file with the
    // wrong magic bytes.
    if (!ok || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
        std::fclose(file);
        *why = "holds no ELF header (" + std::to_string(size) + " bytes)";
        return false;
    }
    if (header.e_ident[EI_CLASS] != kClass || header.e_type != ET_DYN) {
        std::fclose(file);
        *why = "is not a shared library for this machine";
        return false;
    }
    // The furthest byte any table, segment or section needs.
    uint64_t reach = sizeof header;
    // Raises `reach` to the end of a byte range. For example, 9 program headers of 56 bytes at
    // offset 64 make reach at least 568.
    auto need = [&](uint64_t offset, uint64_t bytes) { reach = std::max(reach, offset + bytes); };
    need(header.e_phoff, uint64_t(header.e_phnum) * header.e_phentsize);
    // An e_shoff of zero means there is no section header table, so neither it nor any section is
    // counted.
    if (header.e_shoff) need(header.e_shoff, uint64_t(header.e_shnum) * header.e_shentsize);
    // Stops as soon as `reach` passes the file size; a file already known to be short needs no
    // more entries read.
    for (unsigned i = 0; ok && reach <= size && i < header.e_phnum; ++i) {
        Phdr p{};
        // An entry size smaller than the struct ends the scan with ok false, and the file is then
        // reported as incomplete.
        ok = header.e_phentsize >= sizeof p &&
             ReadAt(file, header.e_phoff + uint64_t(i) * header.e_phentsize, &p, sizeof p);
        if (ok) need(p.p_offset, p.p_filesz);
    }
    for (unsigned i = 0; ok && reach <= size && header.e_shoff && i < header.e_shnum; ++i) {
        Shdr s{};
        ok = header.e_shentsize >= sizeof s &&
             ReadAt(file, header.e_shoff + uint64_t(i) * header.e_shentsize, &s, sizeof s);
        // SHT_NOBITS sections (such as .bss) take no bytes in the file, so their size must not
        // push `reach`.
        if (ok && s.sh_type != SHT_NOBITS) need(s.sh_offset, s.sh_size);
    }
    std::fclose(file);
    if (!ok || reach > size) {
        *why = "ends at " + std::to_string(size) + " bytes, but its contents reach " + std::to_string(reach);
        return false;
    }
    return true;
}

PluginCopies::~PluginCopies()
{
    // Without any Copy() having made a folder, there is nothing to remove.
    if (folder_.empty()) return;
    std::error_code ec;
    // The error_code overload keeps a failing removal from throwing out of the destructor.
    fs::remove_all(folder_, ec);
}

std::string PluginCopies::Copy(const std::string& path, std::string* error, bool* busy)
{
    *busy = false;
    if (folder_.empty()) {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "vexaview-XXXXXX").string();
        // mkdtemp replaces the trailing XXXXXX in place, so `pattern` becomes the folder's real
        // name.
        if (ec || !mkdtemp(pattern.data())) {
            *error = std::string("cannot make a private folder for the plug-in's copy: ") +
                     (ec ? ec.message() : std::strerror(errno));
            return "";
        }
        // Every later Copy() reuses this one folder for as long as the object lives.
        folder_ = pattern;
    }
    const Stamp before = StampOf(path);
    if (!before.ok) {
        *error = "cannot read '" + path + "': " + std::strerror(errno);
        return "";
    }
    std::string why;
    // The first check only reads the watched file; the second one, after the copy, runs on the
    // copy itself.
    if (!IsCompleteLibrary(path, &why)) {  // no copy of a file that is still being written
        *busy = true;
        *error = "the plug-in file '" + path + "' " + why;
        return "";
    }
    const std::string copy =
        (fs::path(folder_) / (std::to_string(++next_) + "-" + fs::path(path).filename().string())).string();
    if (!CopyBytes(path, copy, error)) {
        // Deletes whatever part of the copy was written before the failure.
        Remove(copy);
        return "";
    }
    // A changed size or modification time means a writer touched the file while it was being
    // copied.
    if (!(StampOf(path) == before)) {
        why = "changed while it was read";
    } else {
        // `why` is still empty here, because the first check succeeded without setting it. It
        // stays empty only if the copy is complete too.
        IsCompleteLibrary(copy, &why);
    }
    if (!why.empty()) {
        *busy = true;
        *error = "the plug-in file '" + path + "' " + why;
        Remove(copy);
        return "";
    }
    return copy;
}

void PluginCopies::Remove(const std::string& copy)
{
    // An empty path does nothing. A failed unlink is not reported.
    if (!copy.empty()) ::unlink(copy.c_str());
}

}  // namespace vexa::view
