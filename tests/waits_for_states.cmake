# Fails when a test or benchmark sleeps: a wait in a test is for a state or a signal, with a
# deadline (tests/support/waits.h, QTest::qWaitFor, a pump's waitUntil with a condition), never
# for a stretch of time that a loaded machine may not be enough.
# Usage: cmake -DSRC=<source dir> [-DPLANTED=<file>] -P waits_for_states.cmake
# PLANTED is read as one more test file (the check's own test).
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/allowed_lines.cmake)
# Waits for time that are what is tested, as "path|whole statement (without semicolons)|reason"
# (tests/allowed_lines.cmake); an entry whose statement changed or went fails as stale.
set(allowed
  "tests/platform/test_platform.cpp|pump.Wait(secs)|the pump's own timed wait is what is tested"
  "tests/platform/test_platform.cpp|EXPECT_FALSE(pump.waitUntil([] { return false }, 0.1))|on the fake clock: no real time passes"
  "tests/platform/test_platform.cpp|EXPECT_FALSE(pump.waitUntil([] { return false }, 100.0))|on the fake clock, after shutdown: returns at once"
  "tests/platform/test_liveinput.cpp|QObject::connect(&answer, &QTimer::timeout, &box, &QEventLoop::quit)|a question's loop that its own action answers through a zero timer: no time is waited for"
  "tests/e2e/test_shutdown.cpp|rig.pump.waitUntil([] { return false }, 20.0)|the wait the exit must unwind"
  "tests/e2e/test_process.cpp|EXPECT_FALSE(rig.waitFor([] { return false }, 1.0))|the settings file of another process has held still"
  "tests/windows/xdisplay_main.cpp|QThread::msleep(20)|other processes, the X server opening its socket and the window manager framing a probe window"
  "tests/support/busylinkrig.h|const auto pause = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1)) }|a watcher thread follows the simulator's transcript file, another process's, to act at a set moment inside an exchange"
  "tests/support/cyclerig.h|while (clock.elapsedMs() < end) {|the fake clock, moved by the loop itself: no real time passes"
  "tests/e2e/test_randominput.cpp|QTimer::singleShot(ms, &loop, &QEventLoop::quit)|a box of the random run stands as long as its person leaves it: its real time is the act"
  "tests/support/unattendedrig.h|QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit)|the unattended matrix's box stands as long as a person leaves it: its real time is what is tested"
  "tests/support/unattendedrig.h|const bool stood = waitFor([&] { return standing.answered && m_sinceOpen.elapsed() >= qint64(seconds * 1000) }, seconds + 40)|the unattended matrix watches the cycle for the box's real standing time"
  "bench/cycle_bench.cpp|while (t.elapsed() < 5000) {|a deadline: the loop leaves as soon as the simulator's port accepts"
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
  read_source_lines(lines ${path})
  set(i -1)
  foreach(line IN LISTS lines)
    math(EXPR i "${i} + 1")
    if(line MATCHES "^[ \t]*//")
      continue()
    endif()
    if(line MATCHES "qWait\\(|qSleep|sleep_for|usleep|msleep|[^A-Za-z_]sleep\\(|[^A-Za-z_:]Wait\\(|return false§ *}, *[0-9.]+\\)")
      count_unless_allowed("a test that sleeps" allowed)
    endif()
    # A Qt test wait whose deadline does not stretch with the load (deadlineMs, tests/support/deadlines.h):
    # on a loaded machine the window comes, late.
    if(line MATCHES "qWaitFor(Window(Active|Exposed|Focused))?\\(")
      statement_at(_wait "${lines}" ${i})
      if(NOT _wait MATCHES "deadlineMs")
        count_unless_allowed("a deadline that does not stretch with the load" allowed)
      endif()
    endif()
    # A wait whose "done" is the link's busy flag: it is down between the steps of a sequence and
    # before a queued action starts, so it cannot say that what was given has run. The test names
    # the state it waits for (actionsSettled, tests/support/waits.h).
    if(line MATCHES "(waitFor|qWaitFor|waitUntil)[ \t]*\\(")
      statement_at(_wait "${lines}" ${i})
      if(_wait MATCHES "CommandBusy")
        count_unless_allowed("a wait that takes the link's busy flag for done" allowed)
      endif()
    endif()
    # An event loop that a timer quits, and a wait whose condition is a time gone by.
    if(line MATCHES "(singleShot|QTimer::timeout)[^§]*QEventLoop::quit"
       OR line MATCHES "(while|waitUntil|waitFor|qWaitFor)[ \t]*\\(.*elapsed(Ms)?\\(\\)[ \t]*(<|>)")
      count_unless_allowed("a test that waits for time" allowed)
    endif()
  endforeach()
endforeach()
count_stale(allowed)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} sleeps, busy-flag waits or stale exceptions in tests (wait for a state the test names or a signal, with a deadline)")
endif()
