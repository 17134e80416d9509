# Turns every GLSL file into a named constant string: fx/glsl/mask.frag.glsl becomes
# vexa::glsl::mask_frag, declared in the generated header "GlslTexts.h".
#   vexa_embed_glsl(target files [folder])
# `folder` (default glsl) is where under generated/ the sources and the header go, so that a second set of
# texts (the benchmark's) gets a header of its own.
set(VEXA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedGlslFile.cmake)

function(vexa_glsl_symbol path out)
  get_filename_component(name ${path} NAME)
  string(REGEX REPLACE "\\.glsl$" "" name ${name})
  string(REGEX REPLACE "[^A-Za-z0-9_]" "_" name ${name})
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(vexa_embed_glsl target files)
  set(folder glsl)
  if(ARGC GREATER 2)
    set(folder ${ARGV2})
  endif()
  set(gen_dir ${CMAKE_BINARY_DIR}/generated/${folder})
  file(MAKE_DIRECTORY ${gen_dir})
  set(sources)
  set(decls "")
  foreach(f ${files})
    vexa_glsl_symbol(${f} sym)
    set(out ${gen_dir}/${sym}.cpp)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -DIN=${f} -DOUT=${out} -DSYM=${sym} -P ${VEXA_EMBED_SCRIPT}
      DEPENDS ${f} ${VEXA_EMBED_SCRIPT}
      COMMENT "Embedding ${sym}.glsl" VERBATIM)
    list(APPEND sources ${out})
    string(APPEND decls "extern const char* const ${sym};\n")
  endforeach()
  set(header "// Generated from the GLSL files: one constant string per file.\n#pragma once\nnamespace vexa::glsl {\n${decls}}\n")
  set(hpath ${gen_dir}/GlslTexts.h)
  if(EXISTS ${hpath})
    file(READ ${hpath} old)
  else()
    set(old "")
  endif()
  if(NOT old STREQUAL header)
    file(WRITE ${hpath} "${header}")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${gen_dir})
endfunction()
