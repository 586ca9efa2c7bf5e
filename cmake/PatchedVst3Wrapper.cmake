# JUCE 7.0.5's VST3 wrapper is compiled into our module, so its faults ship with it. The fixes we
# carry are patches in cmake/juce-patches, applied in name order to a copy of the wrapper in the
# build folder; the plug-in's VST3 target compiles that copy instead of Debian's file.
find_program(TONDO_PATCH patch REQUIRED)

set(tondo_wrapper_source "${TONDO_JUCE_MODULES_PATH}/juce_audio_plugin_client")
set(tondo_wrapper_copy "${CMAKE_BINARY_DIR}/juce-vst3-wrapper/juce_audio_plugin_client")
set(tondo_wrapper_staging "${CMAKE_BINARY_DIR}/juce-vst3-wrapper/staging")

# file(GLOB) lists in lexicographic order, which is the order the patches apply in.
file(GLOB tondo_wrapper_patches "${CMAKE_CURRENT_LIST_DIR}/juce-patches/*.patch")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${tondo_wrapper_patches} "${CMAKE_CURRENT_LIST_DIR}/juce-patches")

# The patches apply to a fresh copy in a staging folder on every configure, so a changed or
# removed patch never stacks on an old result. Only files whose content changed then reach the
# copy the build compiles: a configure that changes nothing leaves the wrapper, the heaviest
# file of the module, alone.
file(REMOVE_RECURSE "${tondo_wrapper_staging}")
file(COPY "${tondo_wrapper_source}/VST3" "${tondo_wrapper_source}/juce_audio_plugin_client_VST3.cpp"
     DESTINATION "${tondo_wrapper_staging}")

# The wrapper reaches its utility headers by relative paths, and the module's own header includes
# one of them from Debian's folder. Copies would be a second file of the same header, which only
# GCC's #pragma once takes for the first; forwarding headers leave one file for every compiler.
file(GLOB tondo_wrapper_utility_headers RELATIVE "${tondo_wrapper_source}/utility"
     "${tondo_wrapper_source}/utility/*.h")
foreach(header IN LISTS tondo_wrapper_utility_headers)
  file(WRITE "${tondo_wrapper_staging}/utility/${header}"
       "#include <juce_audio_plugin_client/utility/${header}>\n")
endforeach()

foreach(patch_file IN LISTS tondo_wrapper_patches)
  execute_process(
      COMMAND "${TONDO_PATCH}" -p1 --forward --batch --no-backup-if-mismatch -i "${patch_file}"
      WORKING_DIRECTORY "${tondo_wrapper_staging}"
      RESULT_VARIABLE patch_result
      OUTPUT_VARIABLE patch_output
      ERROR_VARIABLE patch_output)
  if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "JUCE wrapper patch ${patch_file} does not apply:\n${patch_output}")
  endif()
endforeach()

# The compiled copy becomes the staging folder's files: changed ones are copied, and files that
# are no longer there (a patch that added one was removed) go.
file(GLOB_RECURSE tondo_wrapper_staged RELATIVE "${tondo_wrapper_staging}" "${tondo_wrapper_staging}/*")
file(GLOB_RECURSE tondo_wrapper_copied RELATIVE "${tondo_wrapper_copy}" "${tondo_wrapper_copy}/*")
foreach(file_path IN LISTS tondo_wrapper_copied)
  if(NOT file_path IN_LIST tondo_wrapper_staged)
    file(REMOVE "${tondo_wrapper_copy}/${file_path}")
  endif()
endforeach()
foreach(file_path IN LISTS tondo_wrapper_staged)
  get_filename_component(file_folder "${tondo_wrapper_copy}/${file_path}" DIRECTORY)
  file(MAKE_DIRECTORY "${file_folder}")
  file(COPY_FILE "${tondo_wrapper_staging}/${file_path}" "${tondo_wrapper_copy}/${file_path}"
       ONLY_IF_DIFFERENT)
endforeach()

set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY
    INTERFACE_SOURCES "${tondo_wrapper_copy}/juce_audio_plugin_client_VST3.cpp")
