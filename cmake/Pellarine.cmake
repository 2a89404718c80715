# Helpers shared by the module and test CMake files.

# pellarine_test(NAME SOURCES... LIBS ...): one GoogleTest program registered with ctest.
function(pellarine_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    PELLARINE_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures"
    PELLARINE_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  # Two LibreOffice instances started at once by the comparisons get in each other's way.
  set(lock "")
  if("oracle" IN_LIST T_LABELS)
    set(lock RESOURCE_LOCK libreoffice)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" LABELS "${T_LABELS}" ${lock})
endfunction()
