# nuv_component(<name> SOURCES ... [DEPS ...] [TESTS ...] [TEST_DEPS ...] [THREADED])
#
# Declares one component: a static library named after it, with `lib/` as the
# include root, and (when tests are enabled) one GoogleTest binary
# `<name>_test` built from the component's *_test.cpp files and registered
# with ctest. THREADED: the tests run code on several threads at once; they
# carry the ctest label `threads`, and the target `nuv_thread_tests` builds
# them (the ThreadSanitizer build runs those).
function(nuv_component name)
  cmake_parse_arguments(ARG "THREADED" "" "SOURCES;DEPS;TESTS;TEST_DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/lib)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  if(NUV_BUILD_TESTS AND ARG_TESTS)
    add_executable(${name}_test ${ARG_TESTS})
    target_link_libraries(${name}_test PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name}_test --gtest_brief=1)
    if(NUV_SANITIZE)
      set_tests_properties(${name} PROPERTIES ENVIRONMENT "${NUV_SANITIZER_TEST_ENV}")
    endif()
    if(ARG_THREADED)
      set_tests_properties(${name} PROPERTIES LABELS threads)
      add_dependencies(nuv_thread_tests ${name}_test)
    endif()
  endif()
endfunction()
