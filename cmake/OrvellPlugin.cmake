# The plug-in and everything built on JUCE.
#
# The plug-in's shared-code target `Orvell` (made by juce_add_plugin) is the one library that holds
# JUCE's modules and our JUCE-side sources (processor, editor, menu, resources, engine). The VST3,
# LV2 and Standalone wrappers link it, and so do the tests and the tools, through orvell_code: each
# build configuration compiles JUCE once, and every binary holds one copy of each symbol.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/OrvellIdentity.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/PatchedJuceWrappers.cmake)

configure_file(${CMAKE_CURRENT_LIST_DIR}/OrvellIdentity.h.in
               ${CMAKE_BINARY_DIR}/generated/OrvellIdentity.h @ONLY)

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

target_include_directories(Orvell PRIVATE
    ${CMAKE_SOURCE_DIR}
    ${CMAKE_BINARY_DIR}/generated)

# Private definitions reach every target that links Orvell too: juce_add_plugin re-exports them,
# so the headers that the tests and tools include see JUCE configured as the library was built.
target_compile_definitions(Orvell
    PRIVATE
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=0
        JUCE_USE_OGGVORBIS=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
    PUBLIC
        # Debian's JUCE ignores LV2URI and would write a relative URI that hosts cannot load.
        "JucePlugin_LV2URI=\"${ORVELL_LV2_URI}\"")

target_link_libraries(Orvell
    PRIVATE
        orvell_dsp
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_gui_extra
        # Debian's JUCE decodes images with the system libpng and libjpeg.
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::juce_recommended_config_flags
    PUBLIC
        # Link-time optimisation pays off only in the plug-in users run.
        $<$<CONFIG:Release>:juce::juce_recommended_lto_flags>)

add_subdirectory(${CMAKE_SOURCE_DIR}/resources ${CMAKE_BINARY_DIR}/resources)
add_subdirectory(${CMAKE_SOURCE_DIR}/processor ${CMAKE_BINARY_DIR}/processor)
add_subdirectory(${CMAKE_SOURCE_DIR}/editor ${CMAKE_BINARY_DIR}/editor)
orvell_enable_warnings(Orvell)

# What the tests and tools link: the library, and the include folders and compiler settings that its
# headers need (the wrappers get the include folders the same way inside juce_add_plugin).
add_library(orvell_code INTERFACE)
target_include_directories(orvell_code INTERFACE $<TARGET_PROPERTY:Orvell,INCLUDE_DIRECTORIES>)
target_link_libraries(orvell_code INTERFACE Orvell juce::juce_recommended_config_flags)

# JUCE's LV2 helper writes dsp.ttl after the link; this step then gives the choice parameters'
# scale points the values that the port range uses.
add_custom_command(TARGET Orvell_LV2 POST_BUILD
    COMMAND "${CMAKE_COMMAND}" "-DTTL_FILE=$<TARGET_FILE_DIR:Orvell_LV2>/dsp.ttl"
            -P "${CMAKE_CURRENT_LIST_DIR}/FixLv2ScalePoints.cmake"
    VERBATIM)
