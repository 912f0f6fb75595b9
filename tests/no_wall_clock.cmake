# Fails when a test reads a wall clock: how long something took on a loaded machine says nothing
# about whether it is right. A test asserts an order, a count or a state, and waits for it with a
# deadline (tests/support/waits.h); speed goals are benchmarks (bench/). What must take real time
# is listed below with its reason.
# Usage: cmake -DSRC=<source dir> -P no_wall_clock.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/allowed_lines.cmake)
# As "path|whole statement (without semicolons)|reason" (tests/allowed_lines.cmake).
set(allowed
  "tests/support/unattendedrig.h|waitFor([&] { return standing.answered && m_sinceOpen.elapsed() >= qint64(seconds * 1000) }, seconds + 40)|the standing box: an operator away for a given stretch of real time is what is tested, and load only lengthens it"
  "tests/support/busylinkrig.h|const auto deadline = Clock::now() + std::chrono::seconds(60)|the watcher thread's own deadline for the simulator's transcript: it asserts nothing"
  "tests/support/busylinkrig.h|if (m_stop || Clock::now() > deadline) return|the watcher thread's own deadline for the simulator's transcript: it asserts nothing"
  "tests/support/busylinkrig.h|opened = Clock::now()|where in an exchange the watcher acts, counted from its opening"
  "tests/support/busylinkrig.h|const auto actedAt = Clock::now()|told in a failure message, never compared"
  "tests/support/busylinkrig.h|while (Clock::now() < opened + std::chrono::milliseconds(m_offsetMs)) pause()|acts at a set moment inside an exchange: where in it the action lands is the case, not a bound"
  "tests/support/busylinkrig.h|m_delayMs = std::chrono::duration_cast<milliseconds>(Clock::now() - actedAt).count()|told in a failure message, never compared"
  "tests/windows/test_busy_link_startup.cpp|const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60)|the watcher thread's own deadline for the simulator's transcript: it asserts nothing"
  "tests/windows/test_busy_link_startup.cpp|while (!m_stop && std::chrono::steady_clock::now() < deadline) {|the watcher thread's own deadline for the simulator's transcript: it asserts nothing"
  "tests/logging/test_mailcycle_program.cpp|const qint64 took = t.elapsed()|the exit's bounded wait for mail is what is tested: at least its setting, and ended before a stage limit could end it")
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/tests/*.cpp ${SRC}/tests/*.h)
list(FILTER files EXCLUDE REGEX "^tests/fixtures/")
set(faults 0)
foreach(f IN LISTS files)
  read_source_lines(lines ${SRC}/${f})
  list(LENGTH lines n)
  set(i 0)
  while(i LESS n)
    list(GET lines ${i} line)
    if(line MATCHES "[.>]n?s?e?c?s?[eE]lapsed\\(\\)|_clock::now\\(|Clock::now\\(|currentMSecsSinceEpoch|QTime::currentTime|msecsSinceReference")
      count_unless_allowed("a test reads a wall clock" allowed)
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
endforeach()
count_stale(allowed)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} wall-clock readings in tests (assert an order, a count or a state)")
endif()
