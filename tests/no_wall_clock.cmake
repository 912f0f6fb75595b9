# Fails when a test reads a wall clock: how long something took on a loaded machine says nothing
# about whether it is right. A test asserts an order, a count or a state, and waits for it with a
# deadline (tests/support/waits.h); speed goals are benchmarks (bench/). What must take real time
# is listed below with its reason. A reading allowed there is allowed where it is read, not where
# it is used: a statement elsewhere that compares it (through the name it was stored under, or an
# accessor that returns that name) is one more reading, and fails unless listed itself.
# Usage: cmake -DSRC=<source dir> -P no_wall_clock.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/allowed_lines.cmake)
# As "path|whole statement (without semicolons)|reason" (tests/allowed_lines.cmake).
set(allowed
  "tests/support/unattendedrig.h|const bool stood = waitFor([&] { return standing.answered && m_sinceOpen.elapsed() >= qint64(seconds * 1000) }, seconds + 40)|the standing box: an operator away for a given stretch of real time is what is tested, and load only lengthens it"
  "tests/support/busylinkrig.h|const auto deadline = Clock::now() + std::chrono::seconds(60)|the watcher thread's own deadline for the simulator's transcript: it asserts nothing"
  "tests/support/busylinkrig.h|if (m_stop || Clock::now() > deadline) return|the watcher thread's own deadline for the simulator's transcript: it asserts nothing"
  "tests/support/busylinkrig.h|opened = Clock::now()|where in an exchange the watcher acts, counted from its opening"
  "tests/support/busylinkrig.h|while (Clock::now() < opened + std::chrono::milliseconds(m_offsetMs)) pause()|acts at a set moment inside an exchange: where in it the action lands is the case, not a bound"
  "tests/windows/test_talk_matrix.cpp|const bool looked = m_rig.wholeCycles(m.shownAt) >= 2 || m_since.elapsed() > deadlineMs(6 * m_rig.cycleMs())|a dialog that holds the link is closed in the end all the same, so that the row fails rather than hangs: it asserts nothing"
  "tests/windows/test_talk_matrix.cpp|if (stage != Stage::Done && since.elapsed() > deadlineMs(12 * rig.cycleMs())) {|dialogs that never close are taken down all the same, so that the row fails naming the stage it stuck at rather than hangs"
  "tests/windows/test_talk_matrix.cpp|if (!done() && m_since.elapsed() > deadlineMs(m_stepMs)) {|a step that never comes stops the script, so that the row fails naming the step it stuck at rather than hangs: it asserts nothing"
  "tests/windows/test_busy_link_startup.cpp|const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60)|the watcher thread's own deadline for the simulator's transcript: it asserts nothing"
  "tests/windows/test_busy_link_startup.cpp|while (!m_stop && std::chrono::steady_clock::now() < deadline) {|the watcher thread's own deadline for the simulator's transcript: it asserts nothing"
  "tests/logging/test_mailcycle_program.cpp|const qint64 took = t.elapsed()|the exit's bounded wait for mail is what is tested: at least its setting, and ended before a stage limit could end it"
  "tests/logging/test_mailcycle_program.cpp|EXPECT_GE(took, exitWait * 1000 - 100)|the exit waited out its setting for the mail: load only lengthens it"
  "tests/logging/test_mailcycle_program.cpp|EXPECT_LT(took, 60 * 1000)|the exit ended before a stage limit (60 s) could end it: a bound a minute wide, for a wait of seconds")
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/tests/*.cpp ${SRC}/tests/*.h)
list(FILTER files EXCLUDE REGEX "^tests/fixtures/")
set(reading "[.>]n?s?e?c?s?[eE]lapsed\\(\\)|_clock::now\\(|Clock::now\\(|currentMSecsSinceEpoch|QTime::currentTime|msecsSinceReference")
set(faults 0)
set(accessors "")
foreach(f IN LISTS files)
  read_source_lines(lines ${SRC}/${f})
  list(LENGTH lines n)
  set(held "")
  set(i 0)
  while(i LESS n)
    list(GET lines ${i} line)
    if(line MATCHES "${reading}")
      count_unless_allowed("a test reads a wall clock" allowed)
      if(_stmt MATCHES "^([^=(]* )?([A-Za-z_][A-Za-z0-9_]*) = ")
        list(APPEND held ${CMAKE_MATCH_2})
      endif()
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  list(REMOVE_DUPLICATES held)
  set(held_${f} "${held}")
  # An accessor that hands a stored reading out carries it to the tests that call it.
  if(held)
    list(JOIN held "|" names)
    foreach(line IN LISTS lines)
      if(line MATCHES "([A-Za-z_][A-Za-z0-9_]*)\\(\\) const[^{]*{ return (${names})(\\.load\\(\\))?§ }")
        list(APPEND accessors ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endif()
endforeach()
# Where a stored reading is compared: its name in its own file, its accessor anywhere.
list(REMOVE_DUPLICATES accessors)
list(JOIN accessors "|" calls)
foreach(f IN LISTS files)
  set(held "${held_${f}}")
  if(NOT held AND NOT calls)
    continue()
  endif()
  set(uses "")
  if(held)
    list(JOIN held "|" names)
    set(uses "(^|[^A-Za-z0-9_])(${names})([^A-Za-z0-9_]|$)")
  endif()
  if(calls)
    if(uses)
      string(APPEND uses "|")
    endif()
    string(APPEND uses "[.>](${calls})\\(")
  endif()
  read_source_lines(lines ${SRC}/${f})
  set(i -1)
  foreach(line IN LISTS lines)
    math(EXPR i "${i} + 1")
    if(line MATCHES "^[ \t]*//" OR line MATCHES "${reading}" OR NOT line MATCHES "${uses}")
      continue()
    endif()
    statement_at(_cmp "${lines}" ${i})
    if(_cmp MATCHES "(EXPECT|ASSERT)_(LT|LE|GT|GE)\\(| [<>]=? ")
      count_statement_unless_allowed("a test compares a clock reading" allowed "${_cmp}")
    endif()
  endforeach()
endforeach()
count_stale(allowed)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} wall-clock readings or comparisons of one in tests (assert an order, a count or a state)")
endif()
