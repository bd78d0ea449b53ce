# GNU Nettle, the one crypto library (Blowfish, AES, MD5, SHA-256): the one place it is found.
# Every library links the same target, vantor::nettle, on every system:
#   - cross-built for Windows: the SDK's CMake package (lib/cmake/Nettle, targets Nettle::Nettle,
#     Nettle::Hogweed, Nettle::GMP);
#   - elsewhere: pkg-config's `nettle` (Debian: nettle-dev).
# Only the symmetric part is used so far; Hogweed (public key, with GMP) is not linked.
add_library(vantor_nettle INTERFACE)
if(WIN32)
  find_package(Nettle REQUIRED)
  target_link_libraries(vantor_nettle INTERFACE Nettle::Nettle)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(NETTLE REQUIRED IMPORTED_TARGET nettle)
  target_link_libraries(vantor_nettle INTERFACE PkgConfig::NETTLE)
endif()
add_library(vantor::nettle ALIAS vantor_nettle)
