// GL.h: the one place that includes the GL loader's header.
#pragma once
#include <GL/glew.h>
