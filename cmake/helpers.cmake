# The sanitized build's run-time settings, for every test (and what the tests start: tmux panes,
# subprocesses inherit them). Reports go to files in <build>/sanitizer-reports as well as failing
# the process, so that a report from a program in a tmux pane or a subprocess is not lost;
# scripts/sanitize.sh prints them. Leaks of the system's font and D-Bus libraries are suppressed.
set(TARMIK_SANITIZER_REPORTS ${CMAKE_BINARY_DIR}/sanitizer-reports)
if(TARMIK_SANITIZE)
  file(MAKE_DIRECTORY ${TARMIK_SANITIZER_REPORTS})
endif()
set(TARMIK_SANITIZER_ENV
  "ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:check_initialization_order=1:log_path=${TARMIK_SANITIZER_REPORTS}/asan"
  "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:log_path=${TARMIK_SANITIZER_REPORTS}/ubsan"
  "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/lsan.supp:print_suppressions=0")

# tarmik_test(NAME SOURCES... LIBS lib...): a GoogleTest executable registered with CTest.
function(tarmik_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(TARMIK_SANITIZE)
    cmake_language(DEFER GET_CALL_IDS ids)
    if(NOT "tarmik_sanitize_plain" IN_LIST ids)
      cmake_language(DEFER ID tarmik_sanitize_plain CALL tarmik_sanitize_plain_tests)
    endif()
    # The variables are one list-valued property; the discovered tests' properties pass through
    # three more list expansions on their way into the test file, so each ";" is escaped thrice.
    string(REPEAT "\\" 8 escape)
    string(REPLACE ";" "${escape};" sanitizer_env "${TARMIK_SANITIZER_ENV}")
    # Each test is labelled with its executable as well, so that scripts/sanitize.sh can run the
    # tests of the executables it built.
    list(JOIN T_LABELS "${escape};" labels)
    if(labels)
      string(PREPEND labels "${name}${escape};")
    else()
      set(labels ${name})
    endif()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "${sanitizer_env}" LABELS "${labels}" DISCOVERY_TIMEOUT 120)
  else()
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS "${T_LABELS}" DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# tarmik_program(NAME SOURCES... LIBS lib...): a program loadable by name (NAME.so in the program folder).
function(tarmik_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${TARMIK_PROGRAM_DIR})
endfunction()

# The sanitizer settings on the tests that a directory adds with add_test directly, each labelled
# with its own name; tarmik_test schedules this once for the end of its directory.
function(tarmik_sanitize_plain_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "${TARMIK_SANITIZER_ENV}" LABELS ${test})
  endforeach()
endfunction()
