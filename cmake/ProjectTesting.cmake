# What a GoogleTest program of ours returns when some of its cases were skipped
# and none failed (testmain/TestMain.cpp): CTest then shows it skipped.
set(CONVIMG_TEST_SKIPPED_EXIT_CODE 77)

# add_project_test(<name> SOURCES <files...> LIBS <targets...> [ENV <VAR=value...>] [LABELS <labels...>])
# One GoogleTest executable registered with CTest. Its main (test_main) gives it
# its own empty HOME and XDG folders, run by CTest or by hand, so that nothing
# touches the user's real folders.
function(add_project_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  project_options(${name})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_main GTest::gtest GTest::gmock)
  add_test(NAME ${name} COMMAND $<TARGET_FILE:${name}>)
  # A test that hangs fails in minutes, not at the default 25.
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}" TIMEOUT 600
                                          SKIP_RETURN_CODE ${CONVIMG_TEST_SKIPPED_EXIT_CODE})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
