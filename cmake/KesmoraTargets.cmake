# How our targets are made: one static library per folder, GoogleTest programs and
# libFuzzer targets, each under the warning policy of CompilerFlags.cmake. CONVERSION
# (libraries and tests) adds the implicit-conversion warnings to the target.

# Adds a GoogleTest program that links only what it tests. LABELS lets CI tell the
# headless tests (run under the sanitizers) from the GUI ones.
function(kesmora_gtest name)
  cmake_parse_arguments(T "CONVERSION" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_CONVERSION)
    kesmora_warnings(${name} CONVERSION)
  else()
    kesmora_warnings(${name})
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_LABELS)
    set(T_LABELS headless)
  endif()
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 600)
endfunction()

# Adds a libFuzzer target; the sanitizer job runs each for a bounded time.
function(kesmora_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  kesmora_warnings(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
endfunction()

# One library per folder: the listed sources, public headers under the project root,
# PUBLIC dependencies that its headers expose and PRIVATE ones that only its sources use
# (a third-party library stays PRIVATE to the one family that wraps it).
function(kesmora_library name)
  cmake_parse_arguments(L "CONVERSION" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${name} STATIC ${L_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${L_DEPS} PRIVATE ${L_PRIVATE_DEPS})
  if(L_CONVERSION)
    kesmora_warnings(${name} CONVERSION)
  else()
    kesmora_warnings(${name})
  endif()
  kesmora_qt_strict(${name})
endfunction()
