# JUCE 7.0.5's VST3 wrapper is compiled into our module, so its faults ship with it. The fixes we
# carry are patches in cmake/juce-patches, applied in name order to a copy of the wrapper in the
# build folder; the plug-in's VST3 target compiles that copy instead of Debian's file.
find_program(TONDO_PATCH patch REQUIRED)

set(tondo_wrapper_source "${TONDO_JUCE_MODULES_PATH}/juce_audio_plugin_client")
set(tondo_wrapper_copy "${CMAKE_BINARY_DIR}/juce-vst3-wrapper/juce_audio_plugin_client")

file(GLOB tondo_wrapper_patches "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
list(SORT tondo_wrapper_patches)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${tondo_wrapper_patches} "${CMAKE_CURRENT_LIST_DIR}/juce-patches")

# A fresh copy on every configure, so a changed or removed patch never stacks on an old one.
file(REMOVE_RECURSE "${tondo_wrapper_copy}")
file(COPY "${tondo_wrapper_source}/VST3" "${tondo_wrapper_source}/juce_audio_plugin_client_VST3.cpp"
     DESTINATION "${tondo_wrapper_copy}")

# The wrapper reaches its utility headers by relative paths, and the module's own header includes
# one of them from Debian's folder. Copies would be a second file of the same header, which only
# GCC's #pragma once takes for the first; forwarding headers leave one file for every compiler.
file(GLOB tondo_wrapper_utility_headers RELATIVE "${tondo_wrapper_source}/utility"
     "${tondo_wrapper_source}/utility/*.h")
foreach(header IN LISTS tondo_wrapper_utility_headers)
  file(WRITE "${tondo_wrapper_copy}/utility/${header}"
       "#include <juce_audio_plugin_client/utility/${header}>\n")
endforeach()

foreach(patch_file IN LISTS tondo_wrapper_patches)
  execute_process(
      COMMAND "${TONDO_PATCH}" -p1 --forward --batch --no-backup-if-mismatch -i "${patch_file}"
      WORKING_DIRECTORY "${tondo_wrapper_copy}"
      RESULT_VARIABLE patch_result
      OUTPUT_VARIABLE patch_output
      ERROR_VARIABLE patch_output)
  if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "JUCE wrapper patch ${patch_file} does not apply:\n${patch_output}")
  endif()
endforeach()

set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY
    INTERFACE_SOURCES "${tondo_wrapper_copy}/juce_audio_plugin_client_VST3.cpp")
