# SPDX-License-Identifier: MIT
# Run by cpack on the staged package, after its plain strip: removes the
# sections that only name the compilers and tools that made each program, as
# Debian's own packaging does.
foreach(program IN ITEMS sinegraph sinegraph-render)
    set(path "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/${program}")
    if(NOT EXISTS "${path}")
        continue()
    endif()
    execute_process(COMMAND "${CPACK_SINEGRAPH_STRIP}" --remove-section=.comment --remove-section=.note "${path}"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${CPACK_SINEGRAPH_STRIP} failed on ${path}")
    endif()
endforeach()
