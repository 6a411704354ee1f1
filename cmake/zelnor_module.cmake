# zelnor_module(folder DEPS libs... TEST_DEPS libs...)
# Builds every *.cc of the folder except *_test.cc and main.cc into the
# static library zelnor_<folder>, and every *_test.cc into one test binary
# <folder>_tests, which CTest runs as one test. DEPS are the folders below
# this one that it uses; TEST_DEPS what its tests use besides.
# Folders above base link zelnor_test_main, the test program's main: it
# registers every folder's statements and resets the run state before each
# test; base tests reset the program-wide settings (BASE_MAIN), platform
# tests use GoogleTest's own main (PLAIN_MAIN).
function(zelnor_module folder)
  cmake_parse_arguments(ZM "PLAIN_MAIN;BASE_MAIN" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB _all CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cc)
  file(GLOB _tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cc)
  set(_srcs ${_all})
  if(_tests)
    list(REMOVE_ITEM _srcs ${_tests})
  endif()
  list(FILTER _srcs EXCLUDE REGEX "/main\\.cc$")
  if(_srcs)
    add_library(zelnor_${folder} STATIC ${_srcs})
    target_link_libraries(zelnor_${folder} PUBLIC ${ZM_DEPS})
  else()
    add_library(zelnor_${folder} INTERFACE)
    target_link_libraries(zelnor_${folder} INTERFACE ${ZM_DEPS})
  endif()
  if(ZELNOR_TESTS AND _tests)
    add_executable(${folder}_tests ${_tests})
    if(ZM_PLAIN_MAIN)
      set(_main GTest::gtest_main)
    elseif(ZM_BASE_MAIN)
      set(_main zelnor_base_test_main)
    else()
      set(_main zelnor_test_main)
    endif()
    target_link_libraries(${folder}_tests PRIVATE zelnor_${folder} ${ZM_TEST_DEPS} ${_main} GTest::gtest)
    add_test(NAME ${folder}_tests COMMAND ${folder}_tests)
    set_tests_properties(${folder}_tests PROPERTIES ENVIRONMENT "ZELNOR_TEST_SRCDIR=${CMAKE_SOURCE_DIR}")
  endif()
endfunction()
