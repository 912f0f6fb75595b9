# Fails when a test or benchmark sleeps: a wait in a test is for a state or a signal, with a
# deadline (tests/support/waits.h, QTest::qWaitFor, a pump's waitUntil with a condition), never
# for a stretch of time that a loaded machine may not be enough.
# Usage: cmake -DSRC=<source dir> [-DPLANTED=<file>] -P waits_for_states.cmake
# PLANTED is read as one more test file (the check's own test).
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/allowed_lines.cmake)
# Waits for time that are what is tested, as "path|text in the line: reason".
set(allowed
  "tests/platform/test_platform.cpp|pump.Wait(secs)|the pump's own timed wait is what is tested"
  "tests/platform/test_platform.cpp|return false; }, 0.1|on the fake clock: no real time passes"
  "tests/platform/test_platform.cpp|return false; }, 100.0|on the fake clock, after shutdown: returns at once"
  "tests/e2e/test_shutdown.cpp|return false; }, 20.0|the wait the exit must unwind"
  "tests/e2e/test_process.cpp|return false; }, 1.0|the settings file of another process has held still"
  "tests/windows/xdisplay_main.cpp|msleep(20)|the X server, another process, opens its socket"
  "tests/support/busylinkrig.h|std::this_thread::sleep_for(std::chrono::milliseconds(1))|a watcher thread follows the simulator's transcript file, another process's, to act at a set moment inside an exchange"
  "tests/windows/test_busy_link_startup.cpp|std::this_thread::sleep_for(std::chrono::milliseconds(2))|a watcher thread follows the simulator's transcript file, another process's, to act once it shows a moment")
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/tests/*.cpp ${SRC}/tests/*.h ${SRC}/bench/*.cpp ${SRC}/bench/*.h)
list(FILTER files EXCLUDE REGEX "^tests/fixtures/")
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
    if(line MATCHES "qWait\\(|qSleep|sleep_for|usleep|msleep|[^A-Za-z_]sleep\\(|\\.Wait\\(|return false; *}, *[0-9.]+\\)")
      count_unless_allowed("a test that sleeps" allowed)
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} sleeps in tests (wait for a state or a signal, with a deadline)")
endif()
