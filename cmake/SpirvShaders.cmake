# SPIR-V custom shaders for Vulkan game mods: HLSL compiled with Debian's
# glslc at build time, and the result embedded as a byte array.
find_program(GLSLC glslc REQUIRED)

# The one glslc command line for a mod's HLSL pixel shader: the shader's own
# [[vk::binding]] and [[vk::push_constant]] attributes place what it reads.
# orvane_spirv_shader(SOURCE OUTPUT): SOURCE.hlsl becomes the SPIR-V file OUTPUT.
function(orvane_spirv_shader source output)
  get_filename_component(name ${output} NAME)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${GLSLC} -x hlsl -fshader-stage=frag -fentry-point=main -Werror
            -MD -MF ${output}.d -o ${output} ${source}
    MAIN_DEPENDENCY ${source}
    DEPFILE ${output}.d
    COMMENT "Compiling ${name} (HLSL to SPIR-V)"
    VERBATIM)
endfunction()

# orvane_embed_bytes(INPUT OUTPUT NAMESPACE SYMBOL): OUTPUT.cpp defines
# NAMESPACE::SYMBOL[] with INPUT's bytes (4-byte aligned: SPIR-V is words)
# and NAMESPACE::SYMBOLSize.
function(orvane_embed_bytes input output namespace symbol)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DNAMESPACE=${namespace}
            -DSYMBOL=${symbol} -P ${CMAKE_SOURCE_DIR}/cmake/embed_bytes.cmake
    DEPENDS ${input} ${CMAKE_SOURCE_DIR}/cmake/embed_bytes.cmake
    COMMENT "Embedding ${symbol}"
    VERBATIM)
endfunction()
