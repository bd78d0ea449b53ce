# Toolchain for the Windows build: Debian's mingw-w64 GCC (posix threads) for x86_64, against the
# Windows SDK (Qt, Nettle, libarchive built by scripts/make-win-sdk) at WINSDK_PREFIX.
# scripts/build-windows passes WINSDK_PREFIX; so does the "windows" preset (default: the SDK
# that scripts/build-windows unpacks into build-win/winsdk).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   /usr/bin/${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER /usr/bin/${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  /usr/bin/${MINGW_TRIPLE}-windres)
set(CMAKE_AR           /usr/bin/${MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "ar")
set(CMAKE_RANLIB       /usr/bin/${MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "ranlib")
set(CMAKE_STRIP        /usr/bin/${MINGW_TRIPLE}-strip CACHE FILEPATH "strip")
set(CMAKE_OBJDUMP      /usr/bin/${MINGW_TRIPLE}-objdump CACHE FILEPATH "objdump")

if(NOT WINSDK_PREFIX AND DEFINED ENV{WINSDK_PREFIX})
  set(WINSDK_PREFIX "$ENV{WINSDK_PREFIX}")
endif()
if(NOT WINSDK_PREFIX)
  message(FATAL_ERROR "WINSDK_PREFIX is not set: the Windows SDK's folder (scripts/build-windows finds it)")
endif()
set(WINSDK_PREFIX "${WINSDK_PREFIX}" CACHE PATH "Windows SDK prefix")
# try_compile projects see the toolchain file again, without the cache.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WINSDK_PREFIX WINSDK_USE_WINE)
set(ENV{WINSDK_PREFIX} "${WINSDK_PREFIX}")

# The mingw sysroot (zlib from libz-mingw-w64-dev) and the SDK; programs from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE} "${WINSDK_PREFIX}")
list(APPEND CMAKE_PREFIX_PATH "${WINSDK_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the target only, never with the Linux .pc files.
set(ENV{PKG_CONFIG_LIBDIR} "${WINSDK_PREFIX}/lib/pkgconfig:/usr/${MINGW_TRIPLE}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# moc, rcc and uic come from the build machine's Qt of the same version (qt6-base-dev-tools).
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH "/usr" CACHE PATH "Host Qt prefix")
  set(QT_HOST_PATH_CMAKE_DIR "/usr/lib/x86_64-linux-gnu/cmake" CACHE PATH "Host Qt CMake dir")
endif()

# With WINSDK_USE_WINE=ON, CTest runs the Windows programs through wine64 (WINEPREFIX from the
# environment; see wine-run). It also spares CMake 3.25 a crash in try_run when cross-compiling
# without one.
if(WINSDK_USE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
endif()
