# Compiler flags of the whole tree: the sanitizers and libFuzzer's coverage counters,
# which every target must carry alike, and the warning policy of our own targets.
# Third-party headers are included as system headers so their warnings never fail the
# build.

if(KESMORA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Qt WebEngine is built without RTTI: the vptr check cannot read the dynamic type of
  # its objects (a QQuickItem of the web view among them) and stops at the first call
  # on one, e.g. in an application-wide event filter. Off where the window is built.
  if(KESMORA_GUI)
    add_compile_options(-fno-sanitize=vptr)
  endif()
endif()

# In the fuzzing tree every library carries libFuzzer's coverage counters, so that the
# fuzzers are guided by the code under test and not only by their own sources.
if(KESMORA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Applies the project's warning policy to one of our targets. CONVERSION adds the
# implicit-conversion warnings, for targets whose arithmetic is kept explicit about
# narrowing and signedness.
function(kesmora_warnings target)
  cmake_parse_arguments(W "CONVERSION" "" "" ${ARGN})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wnon-virtual-dtor
    -Woverloaded-virtual -Wold-style-cast)
  if(W_CONVERSION)
    target_compile_options(${target} PRIVATE -Wconversion -Wsign-conversion)
  endif()
  if(KESMORA_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()

# Qt-backed code never turns raw bytes into a QString implicitly: GBK bytes become
# text only through the code-page routines.
function(kesmora_qt_strict target)
  target_compile_definitions(${target} PRIVATE QT_NO_CAST_FROM_ASCII QT_NO_CAST_FROM_BYTEARRAY)
endfunction()
