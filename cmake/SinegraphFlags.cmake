# SPDX-License-Identifier: MIT
# The compiler and linker flags of sinegraph's own targets, as interface
# targets: a target links what it needs, and code built beside ours but not
# written here (GoogleTest from its sources in a cross build) keeps its own.

# Warnings.
add_library(sinegraph_warnings INTERFACE)
target_compile_options(sinegraph_warnings INTERFACE -Wall -Wextra -Wpedantic)

# The hardening Debian builds its own packages with: checked string and
# memory functions where the optimiser can see the sizes, and a read-only
# symbol table bound at start-up.
add_library(sinegraph_hardening INTERFACE)
target_compile_options(sinegraph_hardening INTERFACE $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
target_link_options(sinegraph_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)

# AddressSanitizer and UndefinedBehaviorSanitizer in the sanitizer build. In
# the fuzz build libFuzzer steers by the coverage of the code under test, so
# all of ours is compiled for the fuzzer, with the sanitizers that turn bugs
# into crashes; the fuzz targets themselves link libFuzzer (fuzz/).
add_library(sinegraph_sanitizers INTERFACE)
if(SINEGRAPH_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "SINEGRAPH_FUZZ needs clang: configure with CXX=clang++ (or the fuzz preset)")
    endif()
    set(sinegraph_sanitizer_kinds fuzzer-no-link,address,undefined)
elseif(SINEGRAPH_SANITIZE)
    set(sinegraph_sanitizer_kinds address,undefined)
endif()
if(sinegraph_sanitizer_kinds)
    target_compile_options(sinegraph_sanitizers INTERFACE
        -fsanitize=${sinegraph_sanitizer_kinds} -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(sinegraph_sanitizers INTERFACE -fsanitize=address,undefined)
endif()

# Pixel rows depend on the exact order and precision of every floating-point
# operation: no fused multiply-add, no fast-math, ever, wherever the tracing's
# arithmetic is compiled (the core, the MPFR type, the sweep).
add_library(sinegraph_exact_fp INTERFACE)
target_compile_options(sinegraph_exact_fp INTERFACE -ffp-contract=off -fno-fast-math)

# Every target of ours: warnings, hardening and, in those builds, the
# sanitizers or the fuzzer's coverage.
function(sinegraph_target_flags)
    foreach(target IN LISTS ARGN)
        target_link_libraries(${target} PRIVATE sinegraph_warnings sinegraph_hardening sinegraph_sanitizers)
    endforeach()
endfunction()
