# Fails when code in src/ waits for something by looking again on a short timer, or puts off a
# window's deletion in a way of its own. What waits for the link listens to its one signal
# (`EventPump::onLinkFree`, `runWhenFree`, `WhenLinkFree`); what waits for a window's handlers is
# `WindowLife`'s, which alone holds back a window's deferred deletion (and `CloseWhenIdle`).
# Usage: cmake -DSRC=<source dir> [-DPLANTED=<file>] -P no_polling_waits.cmake
# PLANTED is read as one more source file (the check's own test).
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../allowed_lines.cmake)
# Short timers that are no wait, as "path|text in the line: reason".
set(allowed_timers
  "src/mainwindow/deferredtimers.cpp|m_portKill.start(1)|the port window is unloaded from the event loop, once, not from inside its own handler")
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/src/*.h ${SRC}/src/*.cpp)
if(PLANTED)
  list(APPEND files ${PLANTED})
endif()
set(faults 0)
foreach(f IN LISTS files)
  if(PLANTED AND f STREQUAL PLANTED)
    set(path ${f})
  else()
    set(path ${SRC}/${f})
  endif()
  file(STRINGS ${path} lines)
  foreach(line IN LISTS lines)
    # A timer of less than a quarter of a second: a loop that looks again.
    if(line MATCHES "(setInterval|start|singleShot)\\([ \t]*([1-9][0-9]?|1[0-9][0-9]|2[0-4][0-9])[ \t]*[,)]")
      allowed_line(ok "${f}" "${line}" ${allowed_timers})
      if(NOT ok)
        string(STRIP "${line}" l)
        message(STATUS "a wait that looks again on a timer: ${f}: ${l}")
        math(EXPR faults "${faults} + 1")
      endif()
    endif()
    if(line MATCHES "QEvent::DeferredDelete" AND NOT f STREQUAL "src/windows/windowlife.cpp")
      string(STRIP "${line}" l)
      message(STATUS "a deletion put off outside WindowLife: ${f}: ${l}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} waits of their own (listen to the link's signal, or let WindowLife hold the window)")
endif()
