// ProgramCache.h: process-wide list of linked programs, matched by GL context and identical source texts.
// One mutex guards lookup, insertion and release; compiling and linking happen outside it.
#pragma once
#include <string>

#include "ffgl/GL.h"

namespace ffglex {

// Returns a program shared with an earlier identical request in the current context (reference + 1), or 0.
GLuint ProgramCacheFind(const std::string& identity);
// Adds a freshly linked program for the current context with one reference. Returns the program to use:
// when another caller inserted the same identity meanwhile, that one is shared and `program` is deleted.
GLuint ProgramCacheInsert(const std::string& identity, GLuint program);
// Drops one reference; the last one deletes the GL program and removes the entry.
void ProgramCacheRelease(GLuint program);
// Number of live entries (for tests).
int ProgramCacheSize();

}  // namespace ffglex
