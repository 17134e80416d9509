// gl_tracking.h: tracks the GL objects made through the loader's entry points while a test swaps them in.
// The state is process-wide (inline variables): one tracker at a time.
#pragma once
#include <set>

#include "ffgl/GL.h"

namespace vexa::test {

inline long g_creations = 0;  // every name made while tracking, deleted or not

// Live GL names made through the loader's entry points, tracked while a test swaps them in.
inline std::set<GLuint> g_framebuffers, g_programs, g_buffers, g_vertexArrays, g_queries;
// The loader's own entry points, saved by the constructor before the swap; each wrapper below
// forwards to these, so they must be filled before any wrapper runs, and a second tracker made
// while one is alive would save the wrappers here and make each call recurse into itself.
inline PFNGLGENFRAMEBUFFERSPROC realGenFramebuffers;
inline PFNGLDELETEFRAMEBUFFERSPROC realDeleteFramebuffers;
inline PFNGLCREATEPROGRAMPROC realCreateProgram;
inline PFNGLDELETEPROGRAMPROC realDeleteProgram;
inline PFNGLGENBUFFERSPROC realGenBuffers;
inline PFNGLDELETEBUFFERSPROC realDeleteBuffers;
inline PFNGLGENVERTEXARRAYSPROC realGenVertexArrays;
inline PFNGLDELETEVERTEXARRAYSPROC realDeleteVertexArrays;
inline PFNGLGENQUERIESPROC realGenQueries;
inline PFNGLDELETEQUERIESPROC realDeleteQueries;

// Every name counts toward g_creations, even one already in the set; the set itself holds each
// name once, so a name handed out twice is live only once.
inline void Add(std::set<GLuint>& live, GLsizei n, const GLuint* ids)
{
    g_creations += n;
    for (GLsizei i = 0; i < n; ++i) live.insert(ids[i]);
}
// A name never recorded (made before tracking began, or by another path) is simply not found, so
// deleting it changes nothing here.
inline void Remove(std::set<GLuint>& live, GLsizei n, const GLuint* ids)
{
    for (GLsizei i = 0; i < n; ++i) live.erase(ids[i]);
}
// The real call runs first because it writes the names into `ids`; only then can they be recorded.
inline void GLAPIENTRY GenFb(GLsizei n, GLuint* ids)
{
    realGenFramebuffers(n, ids);
    Add(g_framebuffers, n, ids);
}
inline void GLAPIENTRY DelFb(GLsizei n, const GLuint* ids)
{
    Remove(g_framebuffers, n, ids);
    realDeleteFramebuffers(n, ids);
}
// A program is one name returned by value, so it is counted here directly instead of through Add.
inline GLuint GLAPIENTRY CreateProg()
{
    GLuint p = realCreateProgram();
    g_programs.insert(p);
    ++g_creations;
    return p;
}
inline void GLAPIENTRY DelProg(GLuint p)
{
    g_programs.erase(p);
    realDeleteProgram(p);
}
inline void GLAPIENTRY GenBuf(GLsizei n, GLuint* ids)
{
    realGenBuffers(n, ids);
    Add(g_buffers, n, ids);
}
inline void GLAPIENTRY DelBuf(GLsizei n, const GLuint* ids)
{
    Remove(g_buffers, n, ids);
    realDeleteBuffers(n, ids);
}
inline void GLAPIENTRY GenVao(GLsizei n, GLuint* ids)
{
    realGenVertexArrays(n, ids);
    Add(g_vertexArrays, n, ids);
}
inline void GLAPIENTRY DelVao(GLsizei n, const GLuint* ids)
{
    Remove(g_vertexArrays, n, ids);
    realDeleteVertexArrays(n, ids);
}
inline void GLAPIENTRY GenQ(GLsizei n, GLuint* ids)
{
    realGenQueries(n, ids);
    Add(g_queries, n, ids);
}
inline void GLAPIENTRY DelQ(GLsizei n, const GLuint* ids)
{
    Remove(g_queries, n, ids);
    realDeleteQueries(n, ids);
}

// Swaps the loader's entry points for the recording wrappers for its lifetime; it clears the live
// sets on entry but leaves g_creations running, and the sets keep their contents after the
// destructor until the next tracker starts.
class TrackGlObjects {
public:
    TrackGlObjects()
    {
        // Clearing first makes Live() count only what is made after this point.
        for (auto* s : {&g_framebuffers, &g_programs, &g_buffers, &g_vertexArrays, &g_queries}) s->clear();
        realGenFramebuffers = glGenFramebuffers;
        realDeleteFramebuffers = glDeleteFramebuffers;
        realCreateProgram = glCreateProgram;
        realDeleteProgram = glDeleteProgram;
        realGenBuffers = glGenBuffers;
        realDeleteBuffers = glDeleteBuffers;
        realGenVertexArrays = glGenVertexArrays;
        realDeleteVertexArrays = glDeleteVertexArrays;
        realGenQueries = glGenQueries;
        realDeleteQueries = glDeleteQueries;
        // Writing the loader's pointer variables redirects every later gl call that goes through
        // them to the wrappers.
        __glewGenFramebuffers = GenFb;
        __glewDeleteFramebuffers = DelFb;
        __glewCreateProgram = CreateProg;
        __glewDeleteProgram = DelProg;
        __glewGenBuffers = GenBuf;
        __glewDeleteBuffers = DelBuf;
        __glewGenVertexArrays = GenVao;
        __glewDeleteVertexArrays = DelVao;
        __glewGenQueries = GenQ;
        __glewDeleteQueries = DelQ;
    }
    // Names still live stay in the sets and in GL; only the entry points go back.
    ~TrackGlObjects()
    {
        __glewGenFramebuffers = realGenFramebuffers;
        __glewDeleteFramebuffers = realDeleteFramebuffers;
        __glewCreateProgram = realCreateProgram;
        __glewDeleteProgram = realDeleteProgram;
        __glewGenBuffers = realGenBuffers;
        __glewDeleteBuffers = realDeleteBuffers;
        __glewGenVertexArrays = realGenVertexArrays;
        __glewDeleteVertexArrays = realDeleteVertexArrays;
        __glewGenQueries = realGenQueries;
        __glewDeleteQueries = realDeleteQueries;
    }
    // Names made during tracking and not yet deleted through the wrappers, summed over the five
    // kinds.
    size_t Live() const
    {
        return g_framebuffers.size() + g_programs.size() + g_buffers.size() + g_vertexArrays.size() + g_queries.size();
    }
};

}  // namespace vexa::test
