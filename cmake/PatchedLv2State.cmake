# Applies PatchedLv2State.patch to the copy of JUCE 7.0.5's LV2 wrapper that PatchedLv2Wrapper.cmake
# makes, so include this after it.
#
# The wrapper keeps the plug-in's state in the host's saved state as JUCE's base64 text, whose byte
# count JUCE's decoder allocates before it reads the characters: a damaged count threw
# std::bad_alloc through the host's C interface or allocated gigabytes. The patch refuses a count
# that the characters cannot fill.

if(NOT DEFINED patched_lv2_client OR NOT EXISTS "${patched_lv2_client}")
    message(FATAL_ERROR "PatchedLv2State.cmake needs the LV2 wrapper copy of PatchedLv2Wrapper.cmake")
endif()

set(lv2_state_patch "${CMAKE_CURRENT_LIST_DIR}/PatchedLv2State.patch")

execute_process(
    COMMAND "${ORVELL_PATCH}" --quiet --fuzz=0 "${patched_lv2_client}" "${lv2_state_patch}"
    RESULT_VARIABLE patch_result)

if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "PatchedLv2State.patch does not apply to ${patched_lv2_client}")
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${lv2_state_patch}")
