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
# The areas whose tests start ncurses: its console mouse library, loaded and unloaded again under
# TERM=linux, leaks a few bytes from a frame that the fast unwinder cannot pass, so the whole
# allocation stack is taken there for the suppression (cmake/lsan.supp) to find its caller.
set(TARMIK_WHOLE_STACK_AREAS screen shell)

# The sanitized run-time settings for the tests of `area`.
function(tarmik_sanitizer_env out area)
  set(env ${TARMIK_SANITIZER_ENV})
  if(area IN_LIST TARMIK_WHOLE_STACK_AREAS)
    list(TRANSFORM env REPLACE "^ASAN_OPTIONS=(.*)$" "ASAN_OPTIONS=\\1:fast_unwind_on_malloc=0")
  endif()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

# The area of the tree that the tests of the current directory belong to, as their CTest label
# (`ctest -L files` runs the record-file handler's tests): the first prefix below that the
# directory's path starts with.
set(TARMIK_TEST_AREAS
  platform/door door  platform/files files  platform/sort sort  platform/screen screen  menu/screen screen
  menu/shell shell  menu/catalogue catalogue  reorg reorg  platform/windows windows
  print/engine engine  print/jobfile engine  print/resources engine  print/preview preview  print/panel panel
  platform/runtime runtime  platform/suite suite  records records  tools tools  mkdemo tools  bench bench)
function(tarmik_test_area out)
  file(RELATIVE_PATH dir ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(pairs ${TARMIK_TEST_AREAS})
  while(pairs)
    list(POP_FRONT pairs prefix label)
    if(dir STREQUAL prefix OR dir MATCHES "^${prefix}/")
      set(${out} ${label} PARENT_SCOPE)
      return()
    endif()
  endwhile()
  message(FATAL_ERROR "tests in ${dir}: no area in TARMIK_TEST_AREAS (cmake/helpers.cmake)")
endfunction()

# tarmik_test(NAME SOURCES... LIBS lib... [LABELS label...]): a GoogleTest executable registered
# with CTest; each test carries the label of its area, "asan" when the executable's name says
# it is a sanitized copy, and the LABELS given.
function(tarmik_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  tarmik_test_area(area)
  set(labels ${area} ${T_LABELS})
  if(name MATCHES "asan")
    list(APPEND labels asan)
  endif()
  # The tests that the directory adds with add_test directly get their labels at its end.
  cmake_language(DEFER GET_CALL_IDS ids)
  if(NOT "tarmik_plain_tests" IN_LIST ids)
    cmake_language(DEFER ID tarmik_plain_tests CALL tarmik_label_plain_tests)
  endif()
  # The discovered tests' properties pass through three more list expansions on their way into
  # the test file, so each ";" of a list-valued property is escaped thrice.
  string(REPEAT "\\" 8 escape)
  if(TARMIK_SANITIZE)
    tarmik_sanitizer_env(env ${area})
    string(REPLACE ";" "${escape};" sanitizer_env "${env}")
    # Each test is labelled with its executable as well, so that scripts/sanitize.sh can run the
    # tests of the executables it built.
    list(PREPEND labels ${name})
    list(JOIN labels "${escape};" labels)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES ENVIRONMENT "${sanitizer_env}" LABELS "${labels}" DISCOVERY_TIMEOUT 120)
  else()
    list(JOIN labels "${escape};" labels)
    gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS "${labels}" DISCOVERY_TIMEOUT 60)
  endif()
endfunction()

# tarmik_uses_rebuild_programs(TARGET): TARGET runs the reorganisation programs
# (TARMIK_REBUILD_PROGRAMS): they are built before it, its sources know their names as
# REBUILD_PROGRAMS, an initializer list ("packf52","packf70",...), and their folder as REORG_BIN_DIR.
#
#   for (const char* program : {REBUILD_PROGRAMS}) run(std::string(REORG_BIN_DIR) + "/" + program);
function(tarmik_uses_rebuild_programs target)
  list(TRANSFORM TARMIK_REBUILD_PROGRAMS REPLACE "^(.+)$" "\"\\1\"" OUTPUT_VARIABLE quoted)
  list(JOIN quoted "," names)
  list(GET TARMIK_REBUILD_PROGRAMS 0 first)
  target_compile_definitions(${target} PRIVATE "REBUILD_PROGRAMS=${names}"
                                               "REORG_BIN_DIR=\"$<TARGET_FILE_DIR:${first}>\"")
  add_dependencies(${target} ${TARMIK_REBUILD_PROGRAMS})
endfunction()

# tarmik_program(NAME SOURCES... LIBS lib...): a program loadable by name (NAME.so in the program folder).
function(tarmik_program name)
  cmake_parse_arguments(P "" "" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${P_SOURCES} ${P_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE ${P_LIBS})
  set_target_properties(${name} PROPERTIES PREFIX "" SUFFIX ".so"
    LIBRARY_OUTPUT_DIRECTORY ${TARMIK_PROGRAM_DIR})
endfunction()

# The tests that a directory adds with add_test directly: the label of their area and, in the
# sanitized build, the sanitizer settings and their own name as a label as well. tarmik_test
# schedules this once for the end of its directory.
function(tarmik_label_plain_tests)
  tarmik_test_area(area)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(test IN LISTS tests)
    if(TARMIK_SANITIZE)
      tarmik_sanitizer_env(env ${area})
      set_tests_properties(${test} PROPERTIES ENVIRONMENT "${env}" LABELS "${test};${area}")
    else()
      set_tests_properties(${test} PROPERTIES LABELS ${area})
    endif()
  endforeach()
endfunction()
