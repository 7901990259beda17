# nuv_component(<name> SOURCES ... [DEPS ...] [TESTS ...] [TEST_DEPS ...])
#
# Declares one component: a static library named after it, with `lib/` as the
# include root, and (when tests are enabled) one GoogleTest binary
# `<name>_test` built from the component's *_test.cpp files and registered
# with ctest.
function(nuv_component name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;TESTS;TEST_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/lib)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(NUV_BUILD_TESTS AND ARG_TESTS)
    add_executable(${name}_test ${ARG_TESTS})
    target_link_libraries(${name}_test PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name}_test --gtest_brief=1)
    if(NUV_SANITIZE)
      # Tests of allocation failure ask for impossible sizes; the sanitizer
      # must report them as a failed allocation, as the system allocator does.
      set_tests_properties(${name} PROPERTIES ENVIRONMENT
                           "ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1")
    endif()
  endif()
endfunction()
