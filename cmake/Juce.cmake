# JUCE comes from Debian's juce-modules-source (7.0.5) through its CMake package.
find_package(JUCE CONFIG REQUIRED)

# The folder that holds JUCE's modules, one folder for all of them.
get_target_property(TONDO_JUCE_MODULES_PATH juce::juce_core INTERFACE_JUCE_MODULE_PATH)

# Debian's JUCE has its bundled FLAC and Ogg Vorbis sources removed; nothing of ours reads
# those formats, so every target that pulls in juce_audio_formats switches them off.
set(TONDO_JUCE_DEFINITIONS
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0
    JUCE_USE_CURL=0
    JUCE_WEB_BROWSER=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

# Debian's JUCE uses the system's image libraries instead of the copies JUCE carries.
find_package(PkgConfig REQUIRED)
pkg_check_modules(TONDO_IMAGE_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg)
set(TONDO_JUCE_SYSTEM_LIBRARIES PkgConfig::TONDO_IMAGE_LIBS)

# The JUCE modules, compiled once into a static library for everything that is not the plug-in
# itself: tests, benchmarks and tools. Our own libraries (processor, editor, web view) link only
# tondo_juce_headers, so the plug-in can compile them against its own copy of the modules, built
# with the plug-in wrapper's settings.
add_library(tondo_juce STATIC)
target_link_libraries(tondo_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_audio_basics
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_dsp
    PUBLIC
        ${TONDO_JUCE_SYSTEM_LIBRARIES})
# JUCE_PLUGINHOST_VST3 is for the test host; JUCE_STANDALONE_APPLICATION=0 matters only inside the
# modules' own sources, which is why it is not passed on.
target_compile_definitions(tondo_juce
    PUBLIC ${TONDO_JUCE_DEFINITIONS} JUCE_PLUGINHOST_VST3=1
    PRIVATE JUCE_STANDALONE_APPLICATION=0)
target_include_directories(tondo_juce
    INTERFACE $<TARGET_PROPERTY:tondo_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(tondo_juce
    INTERFACE $<FILTER:$<TARGET_PROPERTY:tondo_juce,COMPILE_DEFINITIONS>,EXCLUDE,^JUCE_STANDALONE_APPLICATION=>)

# Headers and settings of the modules without their sources, for our own libraries: the shared
# settings and which modules exist, nothing that only the test build of the modules uses.
add_library(tondo_juce_headers INTERFACE)
target_include_directories(tondo_juce_headers
    INTERFACE $<TARGET_PROPERTY:tondo_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(tondo_juce_headers
    INTERFACE ${TONDO_JUCE_DEFINITIONS}
              "$<FILTER:$<TARGET_PROPERTY:tondo_juce,COMPILE_DEFINITIONS>,EXCLUDE,^JUCE_(PLUGINHOST_VST3|STANDALONE_APPLICATION)=>")
