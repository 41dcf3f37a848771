# Tests of the engine (included by CMakeLists.txt).
add_library(qor30kzq_testsupport STATIC test_support.cc)
target_link_libraries(qor30kzq_testsupport PUBLIC qor30kzq Qt6::Gui test_support)
target_compile_definitions(qor30kzq_testsupport PUBLIC KZ_SOURCE_DIR="${PROJECT_SOURCE_DIR}")

tarmik_test(qor30kzq_tests config_test.cc engine_test.cc page_range_test.cc print_test.cc resource_library_test.cc
  LIBS qor30kzq_testsupport Qt6::Gui)
target_compile_definitions(qor30kzq_tests PRIVATE KZFPRINT_PATH="$<TARGET_FILE:kzfprint>"
  KZ_TEST_OUTPUT_DIR="${CMAKE_CURRENT_BINARY_DIR}")
add_dependencies(qor30kzq_tests kzfprint)

# The same entry answers from the engine and from the fake engine.
tarmik_test(qor30kzq_conformance_tests conformance_test.cc LIBS qor30kzq)
tarmik_test(kz_fake_conformance_tests conformance_test.cc LIBS kz_fake)

# By hand: opening a large job and paging.
add_executable(qor30kzq_bench engine_bench.cc)
target_link_libraries(qor30kzq_bench PRIVATE qor30kzq_testsupport platform_door Qt6::Gui)
