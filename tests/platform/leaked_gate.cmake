# Runs BIN, built from a planted test that leaves the link taken: that test must fail naming the
# gate, and the test after it must pass (what the first left never reaches it).
execute_process(COMMAND ${BIN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(APPEND out "${err}")
if(NOT out MATCHES "ended with the action gate held: the link taken \\(1\\)[^\n]*\n[^[]*\\[  FAILED  \\] PlantedLeak\\.LeavesTheLinkTaken ")
  message(FATAL_ERROR "the test that left the link taken did not fail on it:\n${out}")
endif()
if(NOT out MATCHES "\\[       OK \\] PlantedLeak\\.NextTestFindsTheGateAtRest ")
  message(FATAL_ERROR "what one test left of the gate reached the next:\n${out}")
endif()
message(STATUS "the leaked gate failed its own test only")
