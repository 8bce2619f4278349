# The console session: its rules as tables, and its page, profile, single instance,
# translators and close confirmation in process on the real engine (offscreen). The
# program's data, cache and runtime folders lie in the build tree.
file(GLOB console_test_sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/console_*.cpp")
set(console_test_home "${CMAKE_CURRENT_BINARY_DIR}/console_test_home")
file(MAKE_DIRECTORY "${console_test_home}/runtime")
file(CHMOD "${console_test_home}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
kesmora_gtest(console_test
  SOURCES ${console_test_sources} "${CMAKE_CURRENT_LIST_DIR}/window_support.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/test_application.cpp"
  LIBS window_testable test_support Qt6::Test
  LABELS gui)
set_target_properties(console_test PROPERTIES AUTOMOC ON)
kesmora_qt_strict(console_test)
set_tests_properties(console_test PROPERTIES
  ENVIRONMENT_MODIFICATION "PATH=path_list_prepend:${CMAKE_CURRENT_BINARY_DIR}/window_fake_bin"
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_BINARY_DIR}/window_offscreen.json;QTWEBENGINE_DISABLE_SANDBOX=1;QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu;KESMORA_DEMO_SERVER=${PROJECT_SOURCE_DIR}/demo/server.py;XDG_DATA_HOME=${console_test_home}/data;XDG_CACHE_HOME=${console_test_home}/cache;XDG_RUNTIME_DIR=${console_test_home}/runtime")
