# Adds every sub-folder of DIR that carries a CMakeLists.txt, in name order,
# so a new tool or test folder needs no edit here. With ONLY, just the sub-folders named.
function(vantor_add_children dir)
  cmake_parse_arguments(C "" "" "ONLY" ${ARGN})
  file(GLOB children RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
  foreach(child ${children})
    if(DEFINED C_ONLY AND NOT child IN_LIST C_ONLY)
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${dir}/${child}
       AND EXISTS ${CMAKE_SOURCE_DIR}/${dir}/${child}/CMakeLists.txt)
      add_subdirectory(${dir}/${child})
    endif()
  endforeach()
endfunction()

# vantor_add_test(NAME name SOURCES ... LIBS ...)
# One GoogleTest program; widget tests run offscreen.
function(vantor_add_test)
  cmake_parse_arguments(T "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock Threads::Threads)
  if(NOT T_SOURCES MATCHES "main\\.cpp")
    target_link_libraries(${T_NAME} PRIVATE vantor_testmain)
  endif()
  target_compile_definitions(${T_NAME} PRIVATE
    VANTOR_BINARY_DIR="${CMAKE_BINARY_DIR}" VANTOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator (Wine) each start costs seconds, and discovery would run the program at
    # build time: one CTest test per program, its cases listed in the output.
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    return()
  endif()
  # One variable only: the discovered tests' property list cannot carry a second one. The test
  # main sets the others (web engine sandbox, UTF-8 locale).
  gtest_discover_tests(${T_NAME}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()

# GoogleTest for a cross build: built from Debian's sources (package googletest) with the cross
# compiler, under the names find_package(GTest) gives.
set(VANTOR_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for a cross build")
macro(vantor_cross_gtest)
  if(NOT EXISTS ${VANTOR_GTEST_SOURCE}/CMakeLists.txt)
    message(FATAL_ERROR "No GoogleTest sources at ${VANTOR_GTEST_SOURCE} (Debian: apt-get install googletest)")
  endif()
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(${VANTOR_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  foreach(lib gtest gmock)
    if(NOT TARGET GTest::${lib})
      add_library(GTest::${lib} ALIAS ${lib})
    endif()
  endforeach()
endmacro()

# vantor_fuzz_run(TARGET NAME): the CTest test "fuzz.NAME" ('/' in NAME becomes '.') runs the
# libFuzzer target for VANTOR_FUZZ_SECONDS (default 20) on its seed corpus (fuzz/NAME/corpus) and
# the inputs that found faults (fuzz/NAME/findings, each also run by a test of its own). New inputs
# go to the build folder, never to the sources; a crash or a sanitizer report fails the test.
set(VANTOR_FUZZ_SECONDS 20 CACHE STRING "Seconds each fuzz target runs under CTest")
function(vantor_fuzz_run target name)
  string(REPLACE "/" "." test ${name})
  set(work ${CMAKE_BINARY_DIR}/fuzz-work/${test})
  file(MAKE_DIRECTORY ${work}/corpus)
  set(dirs ${work}/corpus)
  foreach(d corpus findings)
    if(IS_DIRECTORY ${CMAKE_SOURCE_DIR}/fuzz/${name}/${d})
      list(APPEND dirs ${CMAKE_SOURCE_DIR}/fuzz/${name}/${d})
    endif()
  endforeach()
  add_test(NAME fuzz.${test}
    COMMAND ${target} -max_total_time=${VANTOR_FUZZ_SECONDS} -timeout=10 -rss_limit_mb=2048
            -print_final_stats=1 -artifact_prefix=${work}/ ${dirs})
  set_tests_properties(fuzz.${test} PROPERTIES LABELS fuzz TIMEOUT 600)
endfunction()
