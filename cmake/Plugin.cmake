include(${CMAKE_CURRENT_LIST_DIR}/PatchedVst3Wrapper.cmake)

# The VST3 bundle tondo.vst3 (Linux: tondo.vst3/Contents/x86_64-linux/tondo.so). It compiles its
# own JUCE modules with the plug-in wrapper's settings and links our libraries, which were built
# against JUCE's headers only.
juce_add_plugin(tondo_plugin
    PRODUCT_NAME "tondo"
    COMPANY_NAME "quietfieldworks"
    VERSION ${PROJECT_VERSION}
    PLUGIN_MANUFACTURER_CODE Orvk
    PLUGIN_CODE Tndo
    FORMATS VST3
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES "Fx" "Reverb"
    COPY_PLUGIN_AFTER_BUILD FALSE)

# The built bundle's path, for the tests and tools that load it.
set(TONDO_VST3_BUNDLE
    "$<TARGET_GENEX_EVAL:tondo_plugin_VST3,$<TARGET_PROPERTY:tondo_plugin_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")

# Our libraries were compiled with these settings; the modules compiled here must agree, or the
# two sides would see different classes.
target_compile_definitions(tondo_plugin
    PUBLIC
        ${TONDO_JUCE_DEFINITIONS}
        JUCE_VST3_CAN_REPLACE_VST2=0)

# Our libraries bring JUCE's headers and the shared settings, never the test build of the modules.
target_link_libraries(tondo_plugin
    PRIVATE
        tondo_processor
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_audio_basics
        juce::juce_audio_processors
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        ${TONDO_JUCE_SYSTEM_LIBRARIES})

# The editor: when source/editor builds tondo_editor (the web editor) it joins the plug-in here,
# and its web-view helper executable is copied into the bundle next to tondo.so.
if(TARGET tondo_editor)
    target_link_libraries(tondo_plugin PRIVATE tondo_editor)
    tondo_webview_bundle_helper(tondo_plugin_VST3)
endif()

# Our classes stay private to the module: a host loads many plug-ins into one process, and an
# exported ReverbEngine could be bound to another module's class of the same name.
target_link_options(tondo_plugin_VST3 PRIVATE "LINKER:--exclude-libs,libtondo_processor.a:libtondo_engine.a:libtondo_editor.a:libtondo_editor_resources.a:libtondo_webview.a")

# Sanitizer builds: a shared module does not carry the sanitizers' runtime; the executable that
# loads it (the fuzzer) provides it, so the module is linked with those symbols left open.
if(TONDO_SANITIZER STREQUAL "fuzzer" OR TONDO_SANITIZER STREQUAL "address")
    target_link_options(tondo_plugin_VST3 PRIVATE "LINKER:-z,undefs")
endif()
