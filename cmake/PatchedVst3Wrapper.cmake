# Builds the VST3 plug-in with a patched copy of JUCE 7.0.5's VST3 wrapper (PatchedVst3Wrapper.patch).
#
# The wrapper trusts what hosts hand it. A damaged size in the private trailer that it appends to
# the plug-in's state moved its pointers outside the block (a read of freed memory), and damaged
# counts inside that trailer made ValueTree's reader loop or allocate without bound; a block larger
# than the maximum the host set up overflowed the buffers that the channels are copied into. The
# patch checks the trailer's size against the block, compares the trailer with the only two that
# the wrapper writes instead of parsing it, and prepares again for a larger block.

get_target_property(juce_module_path juce::juce_audio_plugin_client INTERFACE_JUCE_MODULE_PATH)
set(juce_vst3_client "${juce_module_path}/juce_audio_plugin_client")
set(juce_vst3_wrapper "${juce_vst3_client}/juce_audio_plugin_client_VST3.cpp")
set(juce_vst3_wrapper_body "${juce_vst3_client}/VST3/juce_VST3_Wrapper.cpp")
set(juce_vst3_patch "${CMAKE_CURRENT_LIST_DIR}/PatchedVst3Wrapper.patch")
set(patched_vst3_wrapper "${CMAKE_BINARY_DIR}/juce_patched/juce_VST3_Wrapper.cpp")

find_program(ORVELL_PATCH patch REQUIRED)
file(MAKE_DIRECTORY "${CMAKE_BINARY_DIR}/juce_patched")
execute_process(
    COMMAND "${ORVELL_PATCH}" --quiet --fuzz=0 -o "${patched_vst3_wrapper}" "${juce_vst3_wrapper_body}" "${juce_vst3_patch}"
    RESULT_VARIABLE patch_result)

if(NOT patch_result EQUAL 0)
    message(FATAL_ERROR "PatchedVst3Wrapper.patch does not apply to ${juce_vst3_wrapper_body}")
endif()

set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${juce_vst3_wrapper_body}" "${juce_vst3_patch}")

# The copy includes the wrapper's helpers by paths relative to the folder it came from.
set_source_files_properties("${patched_vst3_wrapper}" PROPERTIES INCLUDE_DIRECTORIES "${juce_vst3_client}/VST3")

# The VST3 wrapper target compiles the patched copy in place of the module's VST3 wrapper source.
get_target_property(vst3_wrapper_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(FIND vst3_wrapper_sources "${juce_vst3_wrapper}" vst3_wrapper_index)

if(vst3_wrapper_index EQUAL -1)
    message(FATAL_ERROR "JUCE's VST3 wrapper target does not compile ${juce_vst3_wrapper}")
endif()

list(REMOVE_AT vst3_wrapper_sources ${vst3_wrapper_index})
list(APPEND vst3_wrapper_sources "${patched_vst3_wrapper}")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES "${vst3_wrapper_sources}")
