# add_kv_test(<name> SOURCES <files...> DEPENDS <targets...> [LABELS <labels...>] [E2E <suites...>] [SLOW <suites...>])
# One GoogleTest binary per call, registered with CTest test by test. Every binary
# uses the shared main, which forces the offscreen platform before a QApplication
# exists: gtest_discover_tests runs the binary at build time without a display.
#
# Every test carries ctest labels: LABELS for the whole binary (default unit; e2e when it starts
# chamber-sim or the program, slow when it takes minutes); the suites named under E2E are e2e
# instead, those under SLOW e2e and slow. The labels set the time ctest allows a test.
include(GoogleTest)

function(add_kv_test name)
  cmake_parse_arguments(KT "" "" "SOURCES;DEPENDS;LABELS;E2E;SLOW" ${ARGN})
  add_executable(${name} ${KT_SOURCES})
  target_link_libraries(${name} PRIVATE kv_testsupport ${KT_DEPENDS} GTest::gtest GTest::gmock)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_LIST ${name}_TESTS)
  kv_test_properties(${name}_TESTS LABELS ${KT_LABELS} E2E ${KT_E2E} SLOW ${KT_SLOW}
    ENVIRONMENT QT_QPA_PLATFORM=offscreen KELM_NET_DISCOVERY=off KELM_SERIAL_PORTS=folder
                CHAMBER_SIM=$<TARGET_FILE:chamber-sim>)
  kv_label_plain_tests_when_done()
endfunction()

# kv_test_properties(<test list variable> [LABELS ...] [E2E suites...] [SLOW suites...]
#                    [TIMEOUT seconds] [ENVIRONMENT entries...])
# Sets the properties of discovered tests once ctest has read them. gtest_discover_tests passes
# its PROPERTIES through a command line that splits every list value: of ENVIRONMENT "a;b;c" only
# "a" arrived, and the pairs after it were read as properties of their own. A script of ours,
# run after the discovered tests are defined, sets them whole.
function(kv_test_properties list)
  cmake_parse_arguments(P "" "TIMEOUT" "LABELS;E2E;SLOW;ENVIRONMENT" ${ARGN})
  if(NOT P_LABELS)
    set(P_LABELS unit)
  endif()
  set(body "foreach(t IN LISTS ${list})\n  set(labels \"${P_LABELS}\")\n")
  if(P_E2E)
    list(JOIN P_E2E "|" suites)
    string(APPEND body "  if(t MATCHES \"^([^/.]*/)?(${suites})\\\\.\")\n    set(labels e2e)\n  endif()\n")
  endif()
  if(P_SLOW)
    list(JOIN P_SLOW "|" suites)
    string(APPEND body "  if(t MATCHES \"^([^/.]*/)?(${suites})\\\\.\")\n    set(labels \"e2e;slow\")\n  endif()\n")
  endif()
  # Tables instantiated as "Long/..." take hours of test time between them: the long run's
  # (scripts/test --long), left out of every other.
  string(APPEND body "  if(t MATCHES \"^Long/\")\n    set(labels \"e2e;slow;long\")\n  endif()\n")
  # A unit test has no reason to take long; one that starts the program waits on it and on a
  # simulator, which a loaded machine slows.
  if(P_TIMEOUT)
    string(APPEND body "  set(timeout ${P_TIMEOUT})\n")
  else()
    # (ctest reads the script under old policies: no IN_LIST)
    string(APPEND body "  set(timeout 120)\n"
                       "  list(FIND labels e2e at)\n  if(NOT at EQUAL -1)\n    set(timeout 300)\n  endif()\n"
                       "  list(FIND labels slow at)\n  if(NOT at EQUAL -1)\n    set(timeout 900)\n  endif()\n")
  endif()
  set(props "LABELS \"\${labels}\" TIMEOUT \${timeout}")
  if(P_ENVIRONMENT)
    string(APPEND props " ENVIRONMENT \"${P_ENVIRONMENT}\"")
  endif()
  string(APPEND body "  set_tests_properties(\"\${t}\" PROPERTIES ${props})\nendforeach()\n")
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${list}_properties.cmake)
  file(GENERATE OUTPUT ${script} CONTENT "${body}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${script})
endfunction()

# The tests a directory adds by hand (tree checks, planted faults that must not compile) run no
# program: at the end of the directory, each of them that has no label yet is a unit test.
function(kv_label_plain_tests_when_done)
  get_property(scheduled DIRECTORY PROPERTY KV_PLAIN_TESTS_LABELLED SET)
  if(NOT scheduled)
    set_property(DIRECTORY PROPERTY KV_PLAIN_TESTS_LABELLED TRUE)
    cmake_language(DEFER CALL kv_label_plain_tests)
  endif()
endfunction()

function(kv_label_plain_tests)
  get_property(tests DIRECTORY PROPERTY TESTS)
  foreach(t IN LISTS tests)
    get_test_property(${t} LABELS labels)
    if(NOT labels)
      set_tests_properties(${t} PROPERTIES LABELS unit)
    endif()
  endforeach()
endfunction()
