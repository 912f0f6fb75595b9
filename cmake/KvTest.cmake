# add_kv_test(<name> SOURCES <files...> DEPENDS <targets...>)
# One GoogleTest binary per call, registered with CTest test by test. Every binary
# uses the shared main, which forces the offscreen platform before a QApplication
# exists: gtest_discover_tests runs the binary at build time without a display.
include(GoogleTest)
function(add_kv_test name)
  cmake_parse_arguments(KT "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${KT_SOURCES})
  target_link_libraries(${name} PRIVATE kv_testsupport ${KT_DEPENDS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KELM_NET_DISCOVERY=off;KELM_SERIAL_PORTS=folder;CHAMBER_SIM=$<TARGET_FILE:chamber-sim>"
               TIMEOUT 120)
endfunction()
