/*
 * Hands a newly allocated 4x4x4 3D texture, described as a 64x36 input, to the plugin's
 * ProcessOpenGL through Guarded and prints the returned code.
 */
#include "tests/host_fixture.h"
using namespace vexa::test;
class TmpTex3d : public HostTest {};
TEST_F(TmpTex3d, ThreeD)
{
    Start(64, 36, TestCard);
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_3D, t);
    // Passing nullptr allocates storage only, so the texel contents are undefined.
    glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_3D, 0);
    ffgl::FFGLTextureStruct tex{64, 36, 64, 36, t};
    const GLint whole[4] = {0, 0, 64, 36};
    uint32_t r = Guarded("process", [&] { return lib_->ProcessOpenGL(instance_, {&tex}, target_.Framebuffer()); }, whole);
    printf("result %u\n", r);
}
