# Fails when code in src/ waits for something by looking again on a short timer, puts off work
# with a zero timer that may fire inside an exchange, or puts off a window's deletion in a way of
# its own. What waits for the link listens to its one signal
# (`EventPump::onLinkFree`, `runWhenFree`, `WhenLinkFree`); what waits for a window's handlers is
# `WindowLife`'s, which alone holds back a window's deferred deletion (and `CloseWhenIdle`).
# Usage: cmake -DSRC=<source dir> -P no_polling_waits.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../allowed_lines.cmake)
# Short timers that are no wait, as "path|text in the line: reason".
set(allowed_timers
  "src/mainwindow/deferredtimers.cpp|m_portKill.start(1)|the port window is unloaded from the event loop, once, not from inside its own handler")
# A zero timer fires inside whatever exchange waits next, where a command is refused as busy:
# work put off to the event loop goes through `runWhenFree`, unless it never talks to the unit.
set(allowed_zero_timers
  "src/operator/alarmwindow.cpp|&AlarmWindow::open|opening only starts the window's timers, its reads go through WhenLinkFree"
  "src/app/wiresecurity.cpp|w->startUp()|the login window's start-up runs before the program's first exchange"
  "src/app/wirelogtools.cpp|[this, backup]|the retro log writes the screen's samples to a file"
  "src/app/wiregraphdialogs.cpp|print->PrintGraph()|printing the graph reads only the screen"
  "src/app/main.cpp|[&program]|the program's start, before any exchange"
  "src/app/program.cpp|m_adapter->ScrollFileView()|a file view draws from the file"
  "src/app/program.cpp|[this, path]|a dropped file is opened as a file view"
  "src/logging/tools/sourceviewerwindow.cpp|TranslateSelectedTimes|the times of a file on screen"
  "src/logging/tools/sourceviewerwindow.cpp|&QLineEdit::selectAll|selects a box's text"
  "src/configuration/configwindow.cpp|&QWidget::close|a close, which waits for the window's handlers itself"
  "src/configuration/configwindow.cpp|QTimer::singleShot(0, this, [this] {|the window's size"
  "src/program/programwindow.cpp|&QWidget::hide|hides a window that is closing"
  "src/windows/windowlife.cpp|[w, self]|a deletion, which waits for the window's handlers"
  "src/windows/leavecommitedit.cpp|QTimer::singleShot(0, this, [this] {|selects the box's text"
  "src/security/auditlogwindow.cpp|QTimer::singleShot(0, this, [this] {|the audit files and their print, no unit")
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/src/*.h ${SRC}/src/*.cpp)
set(faults 0)
foreach(f IN LISTS files)
  set(path ${SRC}/${f})
  file(STRINGS ${path} lines)
  foreach(line IN LISTS lines)
    # A timer of less than a quarter of a second: a loop that looks again.
    if(line MATCHES "(setInterval|start|singleShot)\\([ \t]*([1-9][0-9]?|1[0-9][0-9]|2[0-4][0-9])[ \t]*[,)]")
      count_unless_allowed("a wait that looks again on a timer" allowed_timers)
    endif()
    if(line MATCHES "singleShot\\([ \t]*0[ \t]*,")
      count_unless_allowed("a zero timer that can fire inside an exchange" allowed_zero_timers)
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
