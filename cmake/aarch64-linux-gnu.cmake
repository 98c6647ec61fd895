# Cross-compiling for 64-bit ARM Linux with Debian's cross compiler and the
# arm64 builds of the libraries (multiarch: /usr/lib/aarch64-linux-gnu).
# Test programs run under qemu's user-mode emulation, so ctest and the test
# discovery work as on the build machine. scripts/run-aarch64-tests.sh uses
# this file; scripts/install-deps.sh --aarch64 installs what it needs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The programs run on Debian's own arm64 loader and libraries (multiarch:
# libc6:arm64, libstdc++6:arm64), not on the cross compiler's copies in
# /usr/aarch64-linux-gnu: under qemu 7.2, a program started on those hangs
# in its first thread's creation.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64)
# pkg-config must see the arm64 libraries' .pc files, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
