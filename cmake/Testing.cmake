# Unit tests are Windows executables run under Wine; process tests are pytest files that drive
# the real deliverables under Wine from the Linux side. Both share the project's Wine prefix.
set(WINE_PREFIX ${CMAKE_SOURCE_DIR}/build/wineprefix CACHE PATH "The project's own Wine prefix")
set(HOST_PYTHON /usr/bin/python3)

configure_file(${CMAKE_SOURCE_DIR}/cmake/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run @ONLY
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run)

set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# add_unit_test(<name> SOURCES <files...> LIBS <targets...> [RESOURCE_LOCK <names...>]
#               [LOCALE <LC_ALL value>])
# LOCALE runs the tests under that locale, from which Wine takes the program's ANSI code page.
function(add_unit_test name)
  cmake_parse_arguments(ARG "" "LOCALE" "SOURCES;LIBS;RESOURCE_LOCK" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest_main)
  # One value per property here: a list would be split into further properties. The Wine
  # wrapper quiets Wine's debug output itself.
  set(_props ENVIRONMENT "WINEPREFIX=${WINE_PREFIX}")
  if(ARG_RESOURCE_LOCK)
    list(APPEND _props RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
  if(ARG_LOCALE)
    list(APPEND _props ENVIRONMENT_MODIFICATION "LC_ALL=set:${ARG_LOCALE}")
  endif()
  # The executable's name leads each test's name: two builds of one test source stay apart.
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} PROPERTIES ${_props})
endfunction()

# add_process_test(<name> <pytest file> [RESOURCE_LOCK <names...>] [TIMEOUT <s>])
function(add_process_test name file)
  cmake_parse_arguments(ARG "" "TIMEOUT" "RESOURCE_LOCK" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
    COMMAND ${HOST_PYTHON} -m pytest -q ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  # Wine's error lines reach the programs' error output, which pytest shows for a failed test only.
  set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "WINEPREFIX=${WINE_PREFIX};WINEDEBUG=-all,err+all;DIST_DIR=${DIST_DIR};BUILD_DIR=${CMAKE_BINARY_DIR};WINE=${CMAKE_SOURCE_DIR}/scripts/wine.sh")
  if(ARG_RESOURCE_LOCK)
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK "${ARG_RESOURCE_LOCK}")
  endif()
endfunction()

# add_partial_engine(<name> <.def file>): the stand-in engine with only the exports the .def file
# lists, named as the front ends load it (SonvikCapture.dll) in a folder <name> of its own.
function(add_partial_engine name def)
  add_library(${name} SHARED ${def})
  target_link_libraries(${name} PRIVATE SonvikCaptureCode)
  set_target_properties(${name} PROPERTIES PREFIX "" IMPORT_PREFIX "" OUTPUT_NAME SonvikCapture
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${name})
endfunction()
