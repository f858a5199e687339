# Third-party libraries: jsoncpp and OpenSSL cross-built by scripts/setup.sh into DEPS_ROOT,
# Boost and utfcpp headers from Debian's packages.
set(DEPS_ROOT "/var/cache/capture-bridge-deps" CACHE PATH "Cache of the cross-built libraries")
set(_deps_file ${DEPS_ROOT}/deps-${DIST_ARCH}.cmake)
if(NOT EXISTS ${_deps_file})
  message(FATAL_ERROR "${_deps_file} is missing: run scripts/setup.sh first.")
endif()
include(${_deps_file})

add_library(deps_jsoncpp STATIC IMPORTED GLOBAL)
set_target_properties(deps_jsoncpp PROPERTIES
  IMPORTED_LOCATION ${JSONCPP_PREFIX}/lib/libjsoncpp.a
  INTERFACE_INCLUDE_DIRECTORIES ${JSONCPP_PREFIX}/include)
add_library(jsoncpp::jsoncpp ALIAS deps_jsoncpp)

add_library(deps_crypto STATIC IMPORTED GLOBAL)
set_target_properties(deps_crypto PROPERTIES
  IMPORTED_LOCATION ${OPENSSL_PREFIX}/lib/libcrypto.a
  INTERFACE_INCLUDE_DIRECTORIES ${OPENSSL_PREFIX}/include
  INTERFACE_LINK_LIBRARIES "ws2_32;crypt32;user32;advapi32;bcrypt")
add_library(deps_ssl STATIC IMPORTED GLOBAL)
set_target_properties(deps_ssl PROPERTIES
  IMPORTED_LOCATION ${OPENSSL_PREFIX}/lib/libssl.a
  INTERFACE_LINK_LIBRARIES deps_crypto)
add_library(OpenSSL::Crypto ALIAS deps_crypto)
add_library(OpenSSL::SSL ALIAS deps_ssl)

# mingw cannot take /usr/include as a whole: a folder of links to just the header-only libraries.
set(_sysdeps ${CMAKE_BINARY_DIR}/sysdeps/include)
file(MAKE_DIRECTORY ${_sysdeps})
foreach(_entry boost utf8 utf8.h utf8cpp)
  if(EXISTS /usr/include/${_entry} AND NOT EXISTS ${_sysdeps}/${_entry})
    file(CREATE_LINK /usr/include/${_entry} ${_sysdeps}/${_entry} SYMBOLIC)
  endif()
endforeach()
add_library(header_deps INTERFACE)
target_include_directories(header_deps SYSTEM INTERFACE ${_sysdeps})
target_compile_definitions(header_deps INTERFACE BOOST_ALL_NO_LIB)
