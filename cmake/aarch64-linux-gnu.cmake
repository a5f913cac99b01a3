# SPDX-License-Identifier: MIT
# Cross build for 64-bit Arm with Debian's cross compiler (g++-aarch64-linux-gnu);
# the tests run under qemu-user (qemu-user package). Configure with
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DSINEGRAPH_GUI=OFF
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

set(SINEGRAPH_AARCH64_SYSROOT /usr/aarch64-linux-gnu CACHE PATH "The target's libraries, for the compiler and the emulator")
set(CMAKE_FIND_ROOT_PATH ${SINEGRAPH_AARCH64_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# ctest, gtest_discover_tests and add_test run the target's programs through this.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L ${SINEGRAPH_AARCH64_SYSROOT})
