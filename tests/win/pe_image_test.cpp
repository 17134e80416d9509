// The built VexaGlass.dll as a Windows loader sees it: a 64-bit DLL whose export table names exactly the two
// entry points, undecorated, and whose import table names only system DLLs, so that copying the one file into
// a host's plug-in folder is the whole installation.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "host/lib/PluginHost.h"

namespace {

// The file of the plug-in the tests load (by bare name, from the program's folder).
std::wstring PluginFile()
{
    HMODULE self = GetModuleHandleW(nullptr);
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = GetModuleFileNameW(self, &path[0], DWORD(path.size()));
    path.resize(length);
    const size_t slash = path.find_last_of(L"\\/");
    return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"" VEXA_PLUGIN_PATH;
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// A PE file read into memory, with bounds-checked access by relative virtual address.
class PeImage {
public:
    bool Read(const std::wstring& path, std::string* error)
    {
        FILE* file = _wfopen(path.c_str(), L"rb");
        if (!file) return Fail(error, "cannot open the DLL");
        bytes_.clear();
        char buffer[65536];
        for (size_t got; (got = std::fread(buffer, 1, sizeof(buffer), file)) > 0;) {
            bytes_.insert(bytes_.end(), buffer, buffer + got);
        }
        std::fclose(file);

        const auto* dos = At<IMAGE_DOS_HEADER>(0);
        if (!dos || dos->e_magic != IMAGE_DOS_SIGNATURE) return Fail(error, "no MZ header");
        nt_ = At<IMAGE_NT_HEADERS64>(size_t(dos->e_lfanew));
        if (!nt_ || nt_->Signature != IMAGE_NT_SIGNATURE) return Fail(error, "no PE header");
        if (nt_->OptionalHeader.Magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) return Fail(error, "not a PE32+ image");
        const size_t sectionsAt =
            size_t(dos->e_lfanew) + offsetof(IMAGE_NT_HEADERS64, OptionalHeader) + nt_->FileHeader.SizeOfOptionalHeader;
        for (WORD i = 0; i < nt_->FileHeader.NumberOfSections; ++i) {
            const auto* section = At<IMAGE_SECTION_HEADER>(sectionsAt + i * sizeof(IMAGE_SECTION_HEADER));
            if (!section) return Fail(error, "section table cut short");
            sections_.push_back(*section);
        }
        return true;
    }

    const IMAGE_NT_HEADERS64& Headers() const { return *nt_; }
    const IMAGE_DATA_DIRECTORY& Directory(int entry) const { return nt_->OptionalHeader.DataDirectory[entry]; }

    // The section holding `rva`, or nullptr.
    const IMAGE_SECTION_HEADER* SectionOf(DWORD rva) const
    {
        for (const IMAGE_SECTION_HEADER& s : sections_) {
            const DWORD size = std::max(s.Misc.VirtualSize, s.SizeOfRawData);
            if (rva >= s.VirtualAddress && rva < s.VirtualAddress + size) return &s;
        }
        return nullptr;
    }

    template <class T>
    const T* AtRva(DWORD rva) const
    {
        const IMAGE_SECTION_HEADER* s = SectionOf(rva);
        if (!s || rva - s->VirtualAddress + sizeof(T) > s->SizeOfRawData) return nullptr;
        return At<T>(size_t(s->PointerToRawData) + (rva - s->VirtualAddress));
    }

    // A NUL-terminated name at `rva`; empty when it runs off its section.
    std::string NameAt(DWORD rva) const
    {
        const IMAGE_SECTION_HEADER* s = SectionOf(rva);
        if (!s) return std::string();
        const size_t begin = size_t(s->PointerToRawData) + (rva - s->VirtualAddress);
        const size_t end = std::min(bytes_.size(), size_t(s->PointerToRawData) + s->SizeOfRawData);
        for (size_t i = begin; i < end; ++i) {
            if (bytes_[i] == 0) return std::string(&bytes_[begin], &bytes_[i]);
        }
        return std::string();
    }

private:
    template <class T>
    const T* At(size_t offset) const
    {
        if (offset > bytes_.size() || bytes_.size() - offset < sizeof(T)) return nullptr;
        return reinterpret_cast<const T*>(&bytes_[offset]);
    }
    static bool Fail(std::string* error, const char* text)
    {
        *error = text;
        return false;
    }

    std::vector<char> bytes_;
    const IMAGE_NT_HEADERS64* nt_ = nullptr;
    std::vector<IMAGE_SECTION_HEADER> sections_;
};

class PluginDll : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(image_.Read(PluginFile(), &error)) << error;
    }
    PeImage image_;
};

TEST_F(PluginDll, IsA64BitDll)
{
    EXPECT_EQ(image_.Headers().FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    EXPECT_NE(image_.Headers().FileHeader.Characteristics & IMAGE_FILE_DLL, 0);
}

// Exactly plugMain and SetLogCallback, by undecorated name, each the code GetProcAddress hands a host.
TEST_F(PluginDll, ExportsExactlyTheTwoEntryPoints)
{
    const IMAGE_DATA_DIRECTORY& dir = image_.Directory(IMAGE_DIRECTORY_ENTRY_EXPORT);
    ASSERT_NE(dir.VirtualAddress, 0u) << "no export table";
    const auto* exports = image_.AtRva<IMAGE_EXPORT_DIRECTORY>(dir.VirtualAddress);
    ASSERT_NE(exports, nullptr);
    EXPECT_EQ(exports->NumberOfFunctions, 2u) << "exports by ordinal only count too";

    HMODULE loaded = LoadLibraryW(PluginFile().c_str());
    ASSERT_NE(loaded, nullptr);
    std::set<std::string> names;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        const auto* nameRva = image_.AtRva<DWORD>(exports->AddressOfNames + i * sizeof(DWORD));
        const auto* ordinal = image_.AtRva<WORD>(exports->AddressOfNameOrdinals + i * sizeof(WORD));
        ASSERT_TRUE(nameRva && ordinal);
        ASSERT_LT(*ordinal, exports->NumberOfFunctions);
        const auto* codeRva = image_.AtRva<DWORD>(exports->AddressOfFunctions + *ordinal * sizeof(DWORD));
        ASSERT_NE(codeRva, nullptr);
        const std::string name = image_.NameAt(*nameRva);
        names.insert(name);
        // Code, not a forwarder into another DLL, and the address the loader resolves.
        const IMAGE_SECTION_HEADER* section = image_.SectionOf(*codeRva);
        ASSERT_NE(section, nullptr) << name;
        EXPECT_NE(section->Characteristics & IMAGE_SCN_MEM_EXECUTE, 0u) << name;
        EXPECT_EQ(reinterpret_cast<const char*>(reinterpret_cast<void*>(GetProcAddress(loaded, name.c_str()))),
                  reinterpret_cast<const char*>(loaded) + *codeRva)
            << name;
    }
    FreeLibrary(loaded);
    EXPECT_EQ(names, (std::set<std::string>{"SetLogCallback", "plugMain"}));
}

// Only DLLs every Windows has: no MinGW run-time (libstdc++, libgcc, winpthread) and no GLEW DLL to ship
// alongside, and shell32 is not pulled in at load time (the Documents lookup loads it when needed).
TEST_F(PluginDll, ImportsOnlySystemDlls)
{
    const IMAGE_DATA_DIRECTORY& dir = image_.Directory(IMAGE_DIRECTORY_ENTRY_IMPORT);
    ASSERT_NE(dir.VirtualAddress, 0u) << "no import table";
    std::set<std::string> dlls;
    for (DWORD at = dir.VirtualAddress;; at += sizeof(IMAGE_IMPORT_DESCRIPTOR)) {
        const auto* entry = image_.AtRva<IMAGE_IMPORT_DESCRIPTOR>(at);
        ASSERT_NE(entry, nullptr) << "import table runs off its section";
        if (entry->Name == 0) break;
        dlls.insert(Lower(image_.NameAt(entry->Name)));
    }
    EXPECT_EQ(dlls, (std::set<std::string>{"kernel32.dll", "msvcrt.dll", "opengl32.dll"}));
    EXPECT_EQ(image_.Directory(IMAGE_DIRECTORY_ENTRY_DELAY_IMPORT).VirtualAddress, 0u);
}

// The host library finds both entry points in the file it loads.
TEST(PluginDllLoad, HostLibraryResolvesBothExports)
{
    vexa::host::PluginLibrary lib;
    std::string error;
    ASSERT_TRUE(lib.Load(VEXA_PLUGIN_PATH, &error)) << error;
    EXPECT_TRUE(lib.HasSetLogCallback());
    std::string missingError;
    EXPECT_FALSE(lib.Load("NoSuchPlugin.dll", &missingError));
    EXPECT_NE(missingError.find("NoSuchPlugin.dll"), std::string::npos) << missingError;
    EXPECT_FALSE(lib.Loaded());
}

}  // namespace
