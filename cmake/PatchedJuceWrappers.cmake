# The plug-in's wrappers are built from patched copies of JUCE 7.0.5's wrapper sources. Each format's
# module unit only includes its wrapper source, so the wrapper target compiles the patched copy of
# that source in place of the unit. The patches are applied at configure time, in the order given,
# and must apply exactly (no fuzz): a JUCE whose sources moved stops the configure.

find_program(ORVELL_PATCH patch REQUIRED)
get_target_property(orvell_juce_module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(orvell_plugin_client "${orvell_juce_module_path}/juce_audio_plugin_client")

# orvell_patch_juce_wrapper(<kind> <wrapper source under juce_audio_plugin_client> <patch> ...)
function(orvell_patch_juce_wrapper kind wrapper_source)
    set(unit "${orvell_plugin_client}/juce_audio_plugin_client_${kind}.cpp")
    set(original "${orvell_plugin_client}/${wrapper_source}")
    get_filename_component(copy_name "${wrapper_source}" NAME)
    set(copy "${CMAKE_BINARY_DIR}/juce_patched/${copy_name}")

    # Patched beside the copy, which is replaced only when its text changes: every configure runs
    # this, and a copy rewritten each time would rebuild the wrapper each time.
    set(patching "${copy}.patching")
    file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/juce_patched")
    file(COPY_FILE "${original}" "${patching}")

    foreach(patch IN LISTS ARGN)
        execute_process(
            COMMAND "${ORVELL_PATCH}" --quiet --fuzz=0 "${patching}" "${patch}"
            RESULT_VARIABLE patch_result)

        if(NOT patch_result EQUAL 0)
            message(FATAL_ERROR "${patch} does not apply to ${original}")
        endif()
    endforeach()

    file(COPY_FILE "${patching}" "${copy}" ONLY_IF_DIFFERENT)
    file(REMOVE "${patching}")

    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${original}" ${ARGN})

    # The copy includes the wrapper's helpers by paths relative to the folder it came from.
    get_filename_component(original_folder "${original}" DIRECTORY)
    set_source_files_properties("${copy}" PROPERTIES INCLUDE_DIRECTORIES "${original_folder}")

    get_target_property(sources juce_audio_plugin_client_${kind} INTERFACE_SOURCES)
    list(FIND sources "${unit}" unit_index)

    if(unit_index EQUAL -1)
        message(FATAL_ERROR "JUCE's ${kind} wrapper target does not compile ${unit}")
    endif()

    list(REMOVE_AT sources ${unit_index})
    list(APPEND sources "${copy}")
    set_property(TARGET juce_audio_plugin_client_${kind} PROPERTY INTERFACE_SOURCES "${sources}")
endfunction()

# VST3: the wrapper trusts what hosts hand it. A damaged size in the private trailer that it appends
# to the plug-in's state moved its pointers outside the block (a read of freed memory), and damaged
# counts inside that trailer made ValueTree's reader loop or allocate without bound; a block larger
# than the maximum the host set up overflowed the buffers that the channels are copied into. The
# patch checks the trailer's size against the block, compares the trailer with the only two that
# the wrapper writes instead of parsing it, and prepares again for a larger block.
orvell_patch_juce_wrapper(VST3 VST3/juce_VST3_Wrapper.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PatchedVst3Wrapper.patch)

# LV2, PatchedLv2Wrapper.patch: the wrapper talks to the host in JUCE's logical units, but LV2 hosts
# size the editor's window in pixels, and the two differ by the global scale factor that the GUI
# Size setting sets: the host kept its window at the old size when the scale changed, and was told
# the unscaled size when an editor opened. The patch converts both ways (ui:resize requests and the
# host's resize calls) and asks the host for the new size whenever the scale changes, as JUCE's
# VST3 wrapper already does. It also asks again whenever the window holds a size that the editor
# refused: JUCE's X11 peer gives an embedded window its size in pixels as its logical size, so an
# editor embedded after the scale changed (one opened at a stored size) took the scale twice, and
# under load the editor that was already open could end the same way.
#
# LV2, PatchedLv2State.patch: the wrapper keeps the plug-in's state in the host's saved state as
# JUCE's base64 text, whose byte count JUCE's decoder allocates before it reads the characters: a
# damaged count threw std::bad_alloc through the host's C interface or allocated gigabytes. The
# patch refuses a count that the characters cannot fill.
orvell_patch_juce_wrapper(LV2 LV2/juce_LV2_Client.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PatchedLv2Wrapper.patch
    ${CMAKE_CURRENT_LIST_DIR}/PatchedLv2State.patch)
