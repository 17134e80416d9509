// Linked programs shared between shader objects of one GL context.
#include "ffgl/ProgramCache.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/Platform.h"

namespace ffglex {
namespace {

// One linked program for one GL context and one source identity; refs counts the shader objects
// currently holding it, and the entry lives while refs is above 0.
struct Entry {
    void* context;
    std::string identity;
    GLuint program;
    int refs;
};

std::mutex& CacheMutex()
{
    // A function-local static is built on first use, so the mutex and list exist even when a call
    // comes during static initialisation.
    static std::mutex m;
    return m;
}

std::vector<Entry>& Entries()
{
    static std::vector<Entry> entries;
    return entries;
}

}  // namespace

GLuint ProgramCacheFind(const std::string& identity)
{
    void* context = platform::CurrentGlContext();
    std::lock_guard<std::mutex> lock(CacheMutex());
    for (Entry& e : Entries()) {
        // An entry whose name no longer is a program in this context is passed over, so the caller
        // compiles afresh instead of getting a dead name.
        if (e.context == context && e.identity == identity && glIsProgram(e.program)) {
            ++e.refs;
            return e.program;
        }
    }
    return 0;
}

GLuint ProgramCacheInsert(const std::string& identity, GLuint program)
{
    void* context = platform::CurrentGlContext();
    std::lock_guard<std::mutex> lock(CacheMutex());
    for (Entry& e : Entries()) {
        if (e.context == context && e.identity == identity && glIsProgram(e.program)) {
            ++e.refs;
            // Compiling happens outside the lock, so another caller may have inserted the same
            // identity meanwhile; the duplicate is dropped and the shared one gains the reference.
            glDeleteProgram(program);
            return e.program;
        }
    }
    Entries().push_back(Entry{context, identity, program, 1});
    return program;
}

void ProgramCacheRelease(GLuint program)
{
    if (program == 0) return;
    void* context = platform::CurrentGlContext();
    std::lock_guard<std::mutex> lock(CacheMutex());
    auto& entries = Entries();
    // The context is part of the match because the same program number can exist in several
    // contexts.
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Entry& e) { return e.program == program && e.context == context; });
    if (it == entries.end()) {
        // Not cached (should not happen): the caller still owned it.
        glDeleteProgram(program);
        return;
    }
    if (--it->refs <= 0) {
        glDeleteProgram(it->program);
        entries.erase(it);
    }
}

int ProgramCacheSize()
{
    std::lock_guard<std::mutex> lock(CacheMutex());
    return int(Entries().size());
}

}  // namespace ffglex
