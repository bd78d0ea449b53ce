# Adds every sub-folder of DIR that carries a CMakeLists.txt, in name order,
# so a new tool or test folder needs no edit here.
function(vantor_add_children dir)
  file(GLOB children RELATIVE ${CMAKE_SOURCE_DIR}/${dir} ${CMAKE_SOURCE_DIR}/${dir}/*)
  list(SORT children)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${dir}/CMakeLists.txt)
    add_subdirectory(${dir})
  endif()
  foreach(child ${children})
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
  # One variable only: the discovered tests' property list cannot carry a second one. The test
  # main sets the others (web engine sandbox, UTF-8 locale).
  gtest_discover_tests(${T_NAME}
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
    DISCOVERY_TIMEOUT 60)
endfunction()
