# Fails when code in src/ switches polling (Timer1) or sets LongOperation by hand outside the
# places listed below. Around an exchange with the unit, `PollingOff` (platform/pollingoff.h) and
# `LongOperationScope` (link/longoperation.h) say how it ends; only the places that start or stop
# polling for good switch it directly, each the number of times listed.
# Usage: cmake -DSRC=<source dir> -P polling_scopes.cmake
cmake_minimum_required(VERSION 3.20)

# file|switches|why this place starts or stops polling rather than pausing it
set(polling_places
  "src/acquisition/acquisitionloop.cpp|9|the polling loop runs its own clock, and lets it run while it stands at a step boundary or is finished for a between-cycles turn"
  "src/acquisition/cyclesteps.cpp|1|a cycle refused by the operator lets the next one come"
  "src/advanced/serviceterminal.cpp|1|a key typed into the terminal holds polling off until the box loses the focus"
  "src/advanced/advancedpages.cpp|1|... and the box losing the focus starts it"
  "src/advanced/tunemenu.cpp|1|a saved tune menu leaves polling on"
  "src/app/pollingkeeper.cpp|1|polling runs again once the last window has closed"
  "src/app/program.cpp|2|the program's end"
  "src/app/shutdown.cpp|2|the program's end"
  "src/app/startup.cpp|5|the program's start"
  "src/configuration/configcontroller.cpp|2|the full view holds polling off until the window unloads"
  "src/link/commandroutine.cpp|1|a lost link stops polling"
  "src/logging/closefile.cpp|1|the live graph comes back once no file is shown"
  "src/mainwindow/port/portselector.cpp|8|the port scan holds polling off for its whole run, also over the ports it opens"
  "src/program/programmonitor.cpp|1|the program status read leaves polling on"
)
# file|writes|why this place sets LongOperation rather than holding it for a scope
set(long_places
  "src/acquisition/unitruncontrol.cpp|2|a unit started or stopped ends any hold"
  "src/app/pollingkeeper.cpp|1|no window is open, so no hold can be left"
  "src/app/shutdown.cpp|1|no lost-link question while the program ends"
)
set(own_files src/platform/pollingoff.h src/platform/sampletimer.h src/platform/sampletimer.cpp src/link/longoperation.h
  src/link/linkcontrol.h)

set(polling_re "[Tt]imer1?(\\(\\))? *(\\.|->) *setEnabled *\\(|(start|stop)Polling *\\( *[^) ]")
set(long_re "[.>]LongOperation *=[^=]|setLongOperation *\\(")

function(count_in file regex out)
  file(STRINGS ${file} lines REGEX "${regex}")
  set(n 0)
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*//")
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

function(expected_of places rel out)
  set(n 0)
  foreach(p IN LISTS places)
    string(REPLACE "|" ";" fields "${p}")
    list(GET fields 0 f)
    if(f STREQUAL rel)
      list(GET fields 1 n)
    endif()
  endforeach()
  set(${out} ${n} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/src/*.h ${SRC}/src/*.cpp)
set(faults)
foreach(rel IN LISTS sources)
  if(rel IN_LIST own_files)
    continue()
  endif()
  count_in(${SRC}/${rel} "${polling_re}" found)
  expected_of("${polling_places}" ${rel} expected)
  if(NOT found EQUAL expected)
    list(APPEND faults "${rel}: switches polling by hand ${found} times, ${expected} expected (use PollingOff)")
  endif()
  count_in(${SRC}/${rel} "${long_re}" found)
  expected_of("${long_places}" ${rel} expected)
  if(NOT found EQUAL expected)
    list(APPEND faults "${rel}: sets LongOperation by hand ${found} times, ${expected} expected (use LongOperationScope)")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Polling or LongOperation switched outside their scopes:\n  ${text}")
endif()
