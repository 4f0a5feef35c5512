# The plug-in and everything built on JUCE.
#
# orvell_code is an interface library that carries our JUCE-side sources (processor, editor, menu),
# the embedded resources, the filter engine and the JUCE modules. The plug-in, the JUCE-based tests
# and the tools all link it, so each of them compiles one consistent copy of the code.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/OrvellIdentity.cmake)

configure_file(${CMAKE_CURRENT_LIST_DIR}/OrvellIdentity.h.in
               ${CMAKE_BINARY_DIR}/generated/OrvellIdentity.h @ONLY)

add_library(orvell_code INTERFACE)
target_include_directories(orvell_code INTERFACE
    ${CMAKE_SOURCE_DIR}
    ${CMAKE_BINARY_DIR}/generated)
target_compile_definitions(orvell_code INTERFACE
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_USE_FLAC=0
    JUCE_USE_OGGVORBIS=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0)
target_link_libraries(orvell_code INTERFACE
    orvell_dsp
    juce::juce_audio_utils
    juce::juce_audio_processors
    juce::juce_gui_extra
    # Debian's JUCE decodes images with the system libpng and libjpeg, and links them only into
    # targets made with juce_add_*; tests and tools are plain executables.
    juce::pkgconfig_JUCE_IMG_LINUX_DEPS
    juce::juce_recommended_config_flags
    juce::juce_recommended_lto_flags)

add_subdirectory(${CMAKE_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/resources)
add_subdirectory(${CMAKE_SOURCE_DIR}/processor ${CMAKE_BINARY_DIR}/processor)
add_subdirectory(${CMAKE_SOURCE_DIR}/editor ${CMAKE_BINARY_DIR}/editor)

juce_add_plugin(Orvell
    PRODUCT_NAME "${ORVELL_PRODUCT_NAME}"
    DESCRIPTION "${ORVELL_PRODUCT_NAME}"
    COMPANY_NAME "${ORVELL_MANUFACTURER}"
    COMPANY_WEBSITE "${ORVELL_HOME_PAGE_URL}"
    BUNDLE_ID "${ORVELL_EFFECT_ID}"
    PLUGIN_MANUFACTURER_CODE "${ORVELL_MANUFACTURER_CODE}"
    PLUGIN_CODE "${ORVELL_PLUGIN_CODE}"
    VERSION "${ORVELL_VERSION_TEXT}"
    FORMATS VST3 LV2 Standalone
    IS_SYNTH FALSE
    NEEDS_MIDI_INPUT FALSE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    COPY_PLUGIN_AFTER_BUILD FALSE
    VST3_CATEGORIES Fx EQ
    AAX_CATEGORY AAX_ePlugInCategory_EQ
    AAX_IDENTIFIER "${ORVELL_EFFECT_ID}"
    LV2URI "${ORVELL_LV2_URI}")

# Debian's JUCE ignores LV2URI and would write a relative URI that hosts cannot load.
target_compile_definitions(Orvell PUBLIC "JucePlugin_LV2URI=\"${ORVELL_LV2_URI}\"")
target_link_libraries(Orvell PRIVATE orvell_code orvell_warnings)

# JUCE's LV2 helper writes dsp.ttl after the link; this step then gives the choice parameters'
# scale points the values that the port range uses.
add_custom_command(TARGET Orvell_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DTTL_FILE=$<TARGET_FILE_DIR:Orvell_LV2>/dsp.ttl"
            -P "${CMAKE_CURRENT_LIST_DIR}/FixLv2ScalePoints.cmake"
    VERBATIM)
