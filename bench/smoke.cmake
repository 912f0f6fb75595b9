# A benchmark executable run briefly (-DEXE=..., -DFILTER=regex): it must finish, and no
# benchmark may report an error (a benchmark that skips with an error still exits 0).
execute_process(COMMAND ${EXE} --benchmark_filter=${FILTER} --benchmark_min_time=0.01
                        --benchmark_format=json
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${EXE} exited with ${rc}\n${err}")
endif()
if(out MATCHES "\"error_occurred\": true")
  message(FATAL_ERROR "a benchmark reported an error:\n${out}")
endif()
if(NOT out MATCHES "\"name\"")
  message(FATAL_ERROR "no benchmark matched ${FILTER}\n${out}")
endif()
message(STATUS "${EXE}: ran")
