# SPDX-License-Identifier: MIT
# Cross build for one of Debian's architectures with Debian's cross compiler
# (g++-TRIPLET); the tests run under qemu-user (qemu-user package). Configure with
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=cmake/debian-cross.cmake \
#         -DSINEGRAPH_ARCH=armhf -DSINEGRAPH_GUI=OFF
# SINEGRAPH_ARCH is the Debian name, one of cmake/architectures, which gives
# its compilers and emulator. The target's GNU MPFR and GMP, libpng
# and zlib are looked for in /opt/sinegraph-cross/ARCH, where
# scripts/install-deps unpacks them; when they come from a newer release than
# the cross compiler's, its C library is unpacked with them, and the programs
# run on that one.
set(CMAKE_SYSTEM_NAME Linux)

# try_compile reads this file again in a project of its own; it must see the choice.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SINEGRAPH_ARCH SINEGRAPH_CROSS_LIBS)

# The architecture's line of cmake/architectures: processor, compiler
# triplet, multiarch triplet, qemu-user program.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/architectures sinegraph_lines REGEX "^[a-z0-9]")
set(sinegraph_known)
foreach(sinegraph_line IN LISTS sinegraph_lines)
    string(REGEX REPLACE "[ \t]+" ";" sinegraph_fields "${sinegraph_line}")
    list(GET sinegraph_fields 0 sinegraph_name)
    if(NOT sinegraph_name STREQUAL "name")
        list(APPEND sinegraph_known ${sinegraph_name})
        list(SUBLIST sinegraph_fields 1 4 sinegraph_${sinegraph_name})
    endif()
endforeach()
if(NOT DEFINED sinegraph_${SINEGRAPH_ARCH} OR SINEGRAPH_ARCH STREQUAL "")
    list(JOIN sinegraph_known " " sinegraph_known)
    message(FATAL_ERROR "SINEGRAPH_ARCH must be one of ${sinegraph_known} (cmake/architectures), not '${SINEGRAPH_ARCH}'; the preset cross takes it from the environment, as in SINEGRAPH_ARCH=armhf cmake --workflow --preset cross")
endif()
list(GET sinegraph_${SINEGRAPH_ARCH} 0 CMAKE_SYSTEM_PROCESSOR)
list(GET sinegraph_${SINEGRAPH_ARCH} 1 sinegraph_triplet)
list(GET sinegraph_${SINEGRAPH_ARCH} 2 CMAKE_LIBRARY_ARCHITECTURE)
list(GET sinegraph_${SINEGRAPH_ARCH} 3 sinegraph_qemu)

find_program(sinegraph_cross_cxx ${sinegraph_triplet}-g++ NO_CACHE)
if(NOT sinegraph_cross_cxx)
    message(FATAL_ERROR "No cross compiler for ${SINEGRAPH_ARCH}: ${sinegraph_triplet}-g++ (Debian package g++-${sinegraph_triplet}) is not installed; scripts/install-deps cross installs it")
endif()
set(CMAKE_C_COMPILER ${sinegraph_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${sinegraph_triplet}-g++)

# The cross compiler's C library, and the target's MPFR and GMP, libpng and zlib.
set(sinegraph_sysroot /usr/${sinegraph_triplet})
if(NOT SINEGRAPH_CROSS_LIBS)
    set(SINEGRAPH_CROSS_LIBS /opt/sinegraph-cross/${SINEGRAPH_ARCH})
endif()
set(sinegraph_cross_libdir ${SINEGRAPH_CROSS_LIBS}/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
if(NOT EXISTS ${sinegraph_cross_libdir}/libmpfr.so)
    message(FATAL_ERROR "No GNU MPFR for ${SINEGRAPH_ARCH} in ${SINEGRAPH_CROSS_LIBS} (Debian packages libmpfr-dev:${SINEGRAPH_ARCH} and libgmp-dev:${SINEGRAPH_ARCH}); scripts/install-deps cross unpacks them")
endif()
set(CMAKE_FIND_ROOT_PATH ${sinegraph_sysroot} ${SINEGRAPH_CROSS_LIBS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# zlib keeps its library in /lib.
set(sinegraph_cross_rootlibdir ${SINEGRAPH_CROSS_LIBS}/lib/${CMAKE_LIBRARY_ARCHITECTURE})
# libmpfr.so needs libgmp.so.10, libpng16.so libz.so.1; the linker finds them here.
add_link_options(LINKER:-rpath-link,${sinegraph_cross_libdir} LINKER:-rpath-link,${sinegraph_cross_rootlibdir})

# The C library the programs run on, and its dynamic loader: the one of the
# unpacked release where its own was unpacked with MPFR and GMP, else the
# cross compiler's. The loader and libc.so.6 always come from one place: a
# loader of one build with the C library of another (the machine's multiarch
# /lib/TRIPLET, say) hangs in the first thread it starts.
if(EXISTS ${sinegraph_cross_libdir}/libc.so.6)
    set(sinegraph_runtime_root ${SINEGRAPH_CROSS_LIBS})
    set(sinegraph_runtime_libdir ${sinegraph_cross_libdir})
    # The linker checks MPFR's and GMP's needs against the cross compiler's
    # older C library, which lacks some of them; the newer one they run on
    # has them, and binding every symbol at start-up (-z now) fails a run
    # where one were missing.
    add_link_options(LINKER:--allow-shlib-undefined)
else()
    set(sinegraph_runtime_root ${sinegraph_sysroot})
    set(sinegraph_runtime_libdir ${sinegraph_sysroot}/lib)
endif()

# ctest, gtest_discover_tests and add_test run the target's programs through
# this. The library path holds the C library's folder first, then the C++
# runtime's and the unpacked MPFR and GMP: what the loader looks up there it
# never looks for among the machine's own libraries.
# An x86-64 processor runs i386 programs itself, through the target's own
# dynamic loader: its x87 unit is then the hardware's, and qemu-i386 (7.2)
# hangs in a dynamically linked child after fork().
set(sinegraph_library_path ${sinegraph_runtime_libdir})
list(APPEND sinegraph_library_path ${sinegraph_sysroot}/lib ${sinegraph_cross_libdir} ${sinegraph_cross_rootlibdir})
list(REMOVE_DUPLICATES sinegraph_library_path)
list(JOIN sinegraph_library_path : sinegraph_library_path)
if(SINEGRAPH_ARCH STREQUAL i386)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${sinegraph_runtime_libdir}/ld-linux.so.2 --library-path ${sinegraph_library_path})
else()
    set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${sinegraph_qemu} -L ${sinegraph_runtime_root} -E LD_LIBRARY_PATH=${sinegraph_library_path})
endif()
# The same, for scripts that run the built programs (scripts/cross-test).
set(SINEGRAPH_CROSS_EMULATOR "${CMAKE_CROSSCOMPILING_EMULATOR}" CACHE INTERNAL "")
set(SINEGRAPH_CROSS_RUNTIME_LIBDIR "${sinegraph_runtime_libdir}" CACHE INTERNAL "")

# The programs run in the build tree alone, never installed, so they are
# linked with their final RUNPATH, the unpacked MPFR's folder alone. CMake
# would otherwise make room in the build tree's for rewriting it at install,
# an empty element at its end, which the loader takes for the current folder.
set(CMAKE_BUILD_WITH_INSTALL_RPATH ON)
set(CMAKE_INSTALL_RPATH ${sinegraph_cross_libdir})
