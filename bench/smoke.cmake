# A benchmark executable run briefly (-DEXE=..., -DFILTER=regex, -DFIGURES=counter;...): it must
# finish, no benchmark may report an error (a benchmark that skips with an error still exits 0),
# and each counter in FIGURES must be reported.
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
foreach(figure IN LISTS FIGURES)
  if(NOT out MATCHES "\"${figure}\": ")
    message(FATAL_ERROR "no benchmark reported ${figure}:\n${out}")
  endif()
endforeach()
message(STATUS "${EXE}: ran")
