# Rewrites the scale points of the choice parameters in an LV2 bundle's dsp.ttl.
#
#   cmake -DTTL_FILE=<bundle>/dsp.ttl -P FixLv2ScalePoints.cmake
#
# JUCE 7.0.5's LV2 wrapper gives a choice parameter the range 0 to n-1 but writes the value of its
# i-th scale point as i/(n-1), so hosts match the wrong labels to the values. The wrapper writes the
# points of each parameter in choice order, so the i-th point's value becomes i. Running it again on
# a fixed file changes nothing.

cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED TTL_FILE OR NOT EXISTS "${TTL_FILE}")
    message(FATAL_ERROR "FixLv2ScalePoints: TTL_FILE '${TTL_FILE}' does not exist")
endif()

file(READ "${TTL_FILE}" rest)

set(scale_point_list "lv2:scalePoint ")
set(value_key "rdf:value ")
set(value_end " ;")
set(parameter_end " .\n")
set(fixed "")
set(lists_fixed 0)

while(TRUE)
    string(FIND "${rest}" "${scale_point_list}" list_start)
    if(list_start EQUAL -1)
        break()
    endif()

    # Copy everything up to this parameter's list of points unchanged.
    string(SUBSTRING "${rest}" 0 ${list_start} head)
    string(APPEND fixed "${head}")
    string(SUBSTRING "${rest}" ${list_start} -1 rest)

    string(FIND "${rest}" "${parameter_end}" list_end)
    if(list_end EQUAL -1)
        message(FATAL_ERROR "FixLv2ScalePoints: unterminated scale point list in ${TTL_FILE}")
    endif()

    string(SUBSTRING "${rest}" 0 ${list_end} points)
    string(SUBSTRING "${rest}" ${list_end} -1 rest)

    set(index 0)
    set(fixed_points "")

    while(TRUE)
        string(FIND "${points}" "${value_key}" value_start)
        if(value_start EQUAL -1)
            break()
        endif()

        string(LENGTH "${value_key}" key_length)
        math(EXPR number_start "${value_start} + ${key_length}")
        string(SUBSTRING "${points}" 0 ${number_start} before)
        string(SUBSTRING "${points}" ${number_start} -1 points)

        string(FIND "${points}" "${value_end}" number_length)
        if(number_length EQUAL -1)
            message(FATAL_ERROR "FixLv2ScalePoints: unterminated scale point value in ${TTL_FILE}")
        endif()

        string(SUBSTRING "${points}" ${number_length} -1 points)
        string(APPEND fixed_points "${before}${index}")
        math(EXPR index "${index} + 1")
    endwhile()

    string(APPEND fixed "${fixed_points}${points}")
    math(EXPR lists_fixed "${lists_fixed} + 1")
endwhile()

string(APPEND fixed "${rest}")
file(WRITE "${TTL_FILE}" "${fixed}")
message(STATUS "FixLv2ScalePoints: ${lists_fixed} scale point lists in ${TTL_FILE}")
