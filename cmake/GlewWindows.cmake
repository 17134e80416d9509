# GLEW 2.2 for the Windows build, compiled from Debian's glew source package: Debian ships no Windows build of
# GLEW, but its source package is the upstream release with the generated src/glew.c. Nothing of GLEW is kept in
# the repository; the package is fetched into the build folder the first time the build is configured.
#
# VEXA_GLEW_SOURCE_DIR may name an unpacked GLEW 2.2 source tree (src/glew.c, include/GL/glew.h) instead.
# scripts/glew-sources.sh fetches the package (adding the deb-src entry apt needs for it).
set(VEXA_GLEW_SOURCE_DIR "" CACHE PATH "Unpacked GLEW 2.2 sources for the Windows build (empty: fetch with apt)")

function(vexa_fetch_glew_sources out_dir)
  set(download_dir ${CMAKE_BINARY_DIR}/_deps/glew)
  file(MAKE_DIRECTORY ${download_dir})
  file(GLOB archives ${download_dir}/glew_2.2.*.orig.tar.*)
  if(NOT archives)
    message(STATUS "GLEW for Windows: fetching Debian's glew source package")
    execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/glew-sources.sh ${download_dir}
      RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    file(GLOB archives ${download_dir}/glew_2.2.*.orig.tar.*)
    if(NOT archives)
      message(FATAL_ERROR "GLEW for Windows: scripts/glew-sources.sh gave no GLEW 2.2 source archive "
                          "(result ${result}).\n${output}")
    endif()
  endif()
  list(GET archives 0 archive)
  set(unpack_dir ${download_dir}/src)
  if(NOT EXISTS ${unpack_dir}/.unpacked)
    file(REMOVE_RECURSE ${unpack_dir})
    file(ARCHIVE_EXTRACT INPUT ${archive} DESTINATION ${unpack_dir})
    file(TOUCH ${unpack_dir}/.unpacked)
  endif()
  file(GLOB trees ${unpack_dir}/glew-2.2*)
  if(NOT trees)
    message(FATAL_ERROR "GLEW for Windows: ${archive} holds no glew-2.2 folder")
  endif()
  list(GET trees 0 tree)
  set(${out_dir} ${tree} PARENT_SCOPE)
endfunction()

if(VEXA_GLEW_SOURCE_DIR)
  set(VEXA_GLEW_TREE ${VEXA_GLEW_SOURCE_DIR})
else()
  vexa_fetch_glew_sources(VEXA_GLEW_TREE)
endif()
if(NOT EXISTS ${VEXA_GLEW_TREE}/src/glew.c OR NOT EXISTS ${VEXA_GLEW_TREE}/include/GL/glew.h
   OR NOT EXISTS ${VEXA_GLEW_TREE}/config/version)
  message(FATAL_ERROR "GLEW for Windows: ${VEXA_GLEW_TREE} has no src/glew.c, include/GL/glew.h, config/version")
endif()
file(STRINGS ${VEXA_GLEW_TREE}/config/version VEXA_GLEW_VERSION_LINES REGEX "^GLEW_(MAJOR|MINOR) = ")
if(NOT VEXA_GLEW_VERSION_LINES STREQUAL "GLEW_MAJOR = 2;GLEW_MINOR = 2")
  message(FATAL_ERROR "GLEW for Windows: ${VEXA_GLEW_TREE} is not GLEW 2.2")
endif()
message(STATUS "GLEW for Windows: ${VEXA_GLEW_TREE}")

# Linked into the plug-in and the host programs alike; each module carries its own entry-point table.
add_library(vexa_glew STATIC ${VEXA_GLEW_TREE}/src/glew.c)
target_compile_definitions(vexa_glew PUBLIC GLEW_STATIC GLEW_NO_GLU)
target_include_directories(vexa_glew SYSTEM PUBLIC ${VEXA_GLEW_TREE}/include)
target_link_libraries(vexa_glew PUBLIC opengl32)
set_target_properties(vexa_glew PROPERTIES POSITION_INDEPENDENT_CODE OFF)
