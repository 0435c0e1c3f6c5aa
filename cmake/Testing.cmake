# GoogleTest, built from source with the same toolchain as the programs.
#
# korvane_add_test(<name> SOURCES ... [LIBS ...] [LOCK <resource>])
#   builds one test executable and registers each of its cases with CTest as
#   <name>.<suite>.<case>, so that a failure names its case and CTest prints
#   each one's time. The cases are listed when CTest starts, not at build
#   time; under a cross build CTest lists and starts them through
#   CMAKE_CROSSCOMPILING_EMULATOR (Wine). The cases of one executable were
#   written to run one after the other and still do: each holds the lock
#   <name>, or the lock <resource> that it shares with other tests.

set(GTEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
if(EXISTS "${GTEST_SOURCE_DIR}/CMakeLists.txt")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  add_subdirectory("${GTEST_SOURCE_DIR}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
  find_package(GTest REQUIRED)
  add_library(gtest_main ALIAS GTest::gtest_main)
  add_library(gmock ALIAS GTest::gmock)
endif()

include(GoogleTest)

function(korvane_add_test name)
  cmake_parse_arguments(T "" "LOCK" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LOCK)
    set(T_LOCK ${name})
  endif()
  add_executable(${name} ${T_SOURCES})
  korvane_project_target(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main)
  # A Wine start can be slow on a loaded machine; a hung case still ends.
  gtest_discover_tests(${name} TEST_PREFIX "${name}." DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES
                       DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 180 RESOURCE_LOCK ${T_LOCK})
endfunction()
