// gl_context.cpp: the shared context, made once.
#include "tests/gl_context.h"

namespace vexa::test {

vexa::host::HeadlessGl& SharedContext(std::string* error)
{
    static std::string failure;
    static vexa::host::HeadlessGl* const context = [] {
        auto* gl = new vexa::host::HeadlessGl();  // never destroyed: the driver outlives the tests
        if (!gl->Create(&failure)) failure = failure.empty() ? "unknown failure" : failure;
        return gl;
    }();
    if (error) *error = failure;
    return *context;
}

bool MakeSharedContextCurrent(std::string* error)
{
    vexa::host::HeadlessGl& gl = SharedContext(error);
    if (!gl.Created()) return false;
    if (gl.MakeCurrent()) return true;
    if (error) *error = "the shared context cannot be made current";
    return false;
}

}  // namespace vexa::test
