# Turns every GLSL file into a named constant string: fx/glsl/mask.frag.glsl becomes
# vexa::glsl::mask_frag, declared in a generated header named by the caller. Each layer embeds its own texts
# under a header name of its own ("GlslTexts.h" for the framework, "GlassGlslTexts.h" for the effect), so a
# layer sees only its own texts and those of the layers below it.
set(VEXA_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedGlslFile.cmake)

function(vexa_glsl_symbol path out)
  get_filename_component(name ${path} NAME)
  string(REGEX REPLACE "\\.glsl$" "" name ${name})
  string(REGEX REPLACE "[^A-Za-z0-9_]" "_" name ${name})
  set(${out} ${name} PARENT_SCOPE)
endfunction()

function(vexa_embed_glsl target header files)
  set(gen_dir ${CMAKE_BINARY_DIR}/generated/${target})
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
  set(text "// Generated from the GLSL files: one constant string per file.\n#pragma once\nnamespace vexa::glsl {\n${decls}}\n")
  set(hpath ${gen_dir}/${header})
  if(EXISTS ${hpath})
    file(READ ${hpath} old)
  else()
    set(old "")
  endif()
  if(NOT old STREQUAL text)
    file(WRITE ${hpath} "${text}")
  endif()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${gen_dir})
endfunction()
