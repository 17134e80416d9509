# GL loader and system libraries. GLEW is linked statically so that the plug-in carries its own
# entry-point table and never clashes with a host's loader.
if(WIN32)
  # The Windows build compiles GLEW from Debian's source package (see cmake/GlewWindows.cmake).
  include(${CMAKE_CURRENT_LIST_DIR}/GlewWindows.cmake)
  set(VEXA_GL_LIBS opengl32)
  set(VEXA_PLATFORM_LIBS)
else()
  find_path(GLEW_INCLUDE_DIR GL/glew.h REQUIRED)
  find_library(GLEW_STATIC_LIBRARY NAMES libGLEW.a REQUIRED)
  add_library(vexa_glew INTERFACE)
  target_include_directories(vexa_glew INTERFACE ${GLEW_INCLUDE_DIR})
  target_link_libraries(vexa_glew INTERFACE ${GLEW_STATIC_LIBRARY})
  find_library(VEXA_LIBGL NAMES GL REQUIRED)
  set(VEXA_GL_LIBS ${VEXA_LIBGL})
  set(VEXA_PLATFORM_LIBS ${CMAKE_DL_LIBS})
endif()
