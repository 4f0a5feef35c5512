# Builds the LV2 plug-in with a patched copy of JUCE 7.0.5's LV2 wrapper (PatchedLv2Wrapper.patch).
#
# The wrapper talks to the host in JUCE's logical units, but LV2 hosts size the editor's window in
# pixels, and the two differ by the global scale factor that the GUI Size setting sets: the host
# kept its window at the old size when the scale changed, and was told the unscaled size when an
# editor opened. The patch converts both ways (ui:resize requests and the host's resize calls) and
# asks the host for the new size whenever the scale changes, as JUCE's VST3 wrapper already does.

get_target_property(juce_module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(juce_lv2_wrapper "${juce_module_path}/juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp")
set(juce_lv2_client "${juce_module_path}/juce_audio_plugin_client/LV2/juce_LV2_Client.cpp")
set(juce_lv2_patch "${CMAKE_CURRENT_LIST_DIR}/PatchedLv2Wrapper.patch")
set(patched_lv2_client "${CMAKE_BINARY_DIR}/juce_patched/juce_LV2_Client.cpp")

find_program(ORVELL_PATCH patch REQUIRED)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/juce_patched")
execute_process(
    COMMAND "${ORVELL_PATCH}" --quiet --fuzz=0 -o "${patched_lv2_client}" "${juce_lv2_client}" "${juce_lv2_patch}"
    RESULT_VARIABLE patch_result)

if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "PatchedLv2Wrapper.patch does not apply to ${juce_lv2_client}")
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${juce_lv2_client}" "${juce_lv2_patch}")

# The LV2 wrapper target compiles the patched copy in place of the module's LV2 wrapper source.
get_target_property(lv2_wrapper_sources juce_audio_plugin_client_LV2 INTERFACE_SOURCES)
list(FIND lv2_wrapper_sources "${juce_lv2_wrapper}" lv2_wrapper_index)

if(lv2_wrapper_index EQUAL -1)
    message(FATAL_ERROR "JUCE's LV2 wrapper target does not compile ${juce_lv2_wrapper}")
endif()

list(REMOVE_AT lv2_wrapper_sources ${lv2_wrapper_index})
list(APPEND lv2_wrapper_sources "${patched_lv2_client}")
set_property(TARGET juce_audio_plugin_client_LV2 PROPERTY INTERFACE_SOURCES "${lv2_wrapper_sources}")
