# Fails when code in src/ waits for something by looking again on a short timer, puts off work
# with a zero timer that may fire inside an exchange, waits on the stack for a person's clicks, or
# puts off a window's deletion in a way of its own. What waits for the link listens to its one signal
# (`EventPump::onLinkFree`, `queueOwnWork`); what waits for a window's handlers is
# `WindowLife`'s, which alone holds back a window's deferred deletion (and `queueOwnClose`).
# Usage: cmake -DSRC=<source dir> -P no_polling_waits.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../allowed_lines.cmake)
# Exceptions are "path|whole statement (without semicolons)|reason" (tests/allowed_lines.cmake);
# an entry whose statement changed or went fails as stale.
# Short timers that are no wait.
set(allowed_timers
  "src/mainwindow/deferredtimers.cpp|m_portKill.start(1)|the port window is unloaded from the event loop, once, not from inside its own handler")
# A zero timer fires inside whatever exchange waits next, where a command is refused as busy and a
# box would stand above the exchange: work put off to the event loop goes through `EventPump::queueOwnWork` or
# a person's action that waits its turn, unless it never talks to the unit and opens no box or dialog.
set(allowed_zero_timers
  "src/app/wiresecurity.cpp|QTimer::singleShot(0, w, [w] { w->startUp() })|the login window's start-up runs before the program's first exchange"
  "src/app/main.cpp|QTimer::singleShot(0, &app, [&program] { if (!program.start()) QCoreApplication::exit(1) })|the program's start, before any exchange"
  "src/app/program.cpp|QTimer::singleShot(0, m_window.get(), [this] { m_adapter->ScrollFileView() })|a file view draws from the file"
  "src/app/program.cpp|QTimer::singleShot(0, m_window.get(), [this, path] { m_core.logs().OpenFile(path, true) })|a dropped file is opened as a file view"
  "src/logging/tools/sourceviewerwindow.cpp|QTimer::singleShot(0, this, &SourceViewerWindow::TranslateSelectedTimes)|the times of a file on screen"
  "src/logging/tools/sourceviewerwindow.cpp|QTimer::singleShot(0, m_box, &QLineEdit::selectAll)|selects a box's text"
  "src/configuration/configwindow.cpp|QTimer::singleShot(0, this, &QWidget::close)|a close, which waits for the window's handlers itself"
  "src/configuration/configwindow.cpp|QTimer::singleShot(0, this, [this] { if (!m_ctl->BackDoor) resize(m_compactSize) })|the window's size"
  "src/windows/windowlife.cpp|QTimer::singleShot(0, [w, self] { if (!w || !self) return if (self->m_running > 0) { self->m_deletePending = true return } delete w.data() })|a deletion, which waits for the window's handlers"
  "src/windows/leavecommitedit.cpp|QTimer::singleShot(0, this, [this] { if (hasFocus() && !m_entry) selectAll() })|selects the box's text"
  "src/security/auditlogwindow.cpp|QTimer::singleShot(0, this, [this] { const WindowHandler handler(this, command::Refresh) if (handler) refresh() })|the audit files, no unit")
# A wait for time (`EventPump::Wait`) in place of the state it hopes for: what waits for the link
# or a cycle listens to the link's signal, or waits for the state with a deadline
# (`EventPump::waitUntil`). Listed are the unit's own pace: pauses the panel needs between
# commands, whatever the program does meanwhile.
set(allowed_timed_waits
  "src/platform/eventpump.cpp|Wait(seconds)|a pause with the link free is the pump's own"
  "src/configuration/configpages.cpp|pump.Wait(pauseSeconds)|the panel's pause between tries of an unanswered command"
  "src/configuration/memorybackup.cpp|m_sv.pump.Wait(0.1)|the board's pause between reads of its calibration registers"
  "src/configuration/configcontroller.cpp|m_sv.pump.Wait(0.3)|the panel's pause before the mode word is read on opening"
  "src/configuration/configcontroller.cpp|m_sv.pump.Wait(1.0)|the operator's Wait One Second command"
  "src/configuration/selftest.cpp|m_sv.pump.Wait(wait)|the panel takes a mode before the self-test reads under it"
  "src/link/controllermemory.cpp|m_pump.Wait(WriteCheckPause)|the unit's pause before a written value is read back")
# An event loop run until a timer quits it, and a loop that runs until a time has passed: waits
# for time, in place of the state they hope for.
set(allowed_time_loops
  "src/platform/dialogs.cpp|QTimer::singleShot(ms, &loop, &QEventLoop::quit)|the test double's box stands as long as a person would"
  "src/platform/eventpump.cpp|while (t.elapsed() <= ms) QThread::usleep(1000)|the pump's own short pause")
# A wait for a person on the stack holds the action that waits, its window's handlers and every
# close or turn that waits for them, until the person acts. A pick or a mode that waits for clicks
# is a state of its window whose clicks are actions and whose close ends it (`SampleSetPicker`); a
# dialog the person answers stands on its own and its answer is an action (`whenAnswered`).
set(allowed_person_waits)
# Events run anywhere but in the pump's own waits come inside whatever called there: a person's
# click lands in the middle of a scan or a conversion, outside the pump's rules for it. What waits
# for something awaits it (a signal, the link's owner) or is driven by its events. None is allowed;
# listed are the boxes' own loops, which stand for a person's answer.
set(allowed_box_loops
  "src/platform/qtdialogs.cpp|QEventLoop loop|a box's own loop, as the platform's modal boxes have"
  "src/platform/qtdialogs.cpp|box->exec()|a box's own loop, as the platform's modal boxes have"
  "src/platform/dialogs.cpp|QEventLoop loop|the test double's box stands as long as a person would")
file(GLOB_RECURSE files RELATIVE ${SRC} ${SRC}/src/*.h ${SRC}/src/*.cpp)
set(faults 0)
foreach(f IN LISTS files)
  read_source_lines(lines ${SRC}/${f})
  set(i -1)
  foreach(line IN LISTS lines)
    math(EXPR i "${i} + 1")
    if(line MATCHES "^[ \t]*//")
      continue()
    endif()
    # A timer of less than a quarter of a second: a loop that looks again.
    if(line MATCHES "(setInterval|start|singleShot)\\([ \t]*([1-9][0-9]?|1[0-9][0-9]|2[0-4][0-9])[ \t]*[,)]")
      count_unless_allowed("a wait that looks again on a timer" allowed_timers)
    endif()
    if(line MATCHES "singleShot\\([ \t]*0[ \t]*,")
      count_unless_allowed("a zero timer that can fire inside an exchange" allowed_zero_timers)
    endif()
    if(line MATCHES "(^|[^A-Za-z_:])Wait\\([^)]" AND NOT line MATCHES "void[ \t]+Wait\\(")
      count_unless_allowed("a wait for time where a state is meant (wait for it with waitUntil or the link's signal)"
                           allowed_timed_waits)
    endif()
    if(line MATCHES "(singleShot|QTimer::timeout)[^§]*QEventLoop::quit"
       OR line MATCHES "(while|waitUntil|waitFor)[ \t]*\\(.*(elapsed|elapsedMs)\\(\\)[ \t]*<")
      count_unless_allowed("a loop run until a time has passed (wait for the state, with a deadline)"
                           allowed_time_loops)
    endif()
    # ... or for a window in sight to go, in whatever words.
    if((line MATCHES "waitForPerson\\(" AND NOT line MATCHES "bool[ \t]+(EventPump::)?waitForPerson\\(")
       OR line MATCHES "(waitUntil|waitFor)[ \t]*\\(.*(isVisible|isHidden)\\(\\)")
      count_unless_allowed("a wait for a person on the stack (make it a state of the window, each step an action)"
                           allowed_person_waits)
    endif()
    if(NOT f STREQUAL "src/platform/eventpump.cpp"
       AND (line MATCHES "processEvents[ \t]*\\("
            OR line MATCHES "(^|[^A-Za-z_<])QEventLoop[ \t]+[A-Za-z_][A-Za-z_0-9]*[ \t]*(§|\\(|{)"
            OR line MATCHES "->exec[ \t]*\\([ \t]*\\)"))
      count_unless_allowed("an event loop run outside the pump (await a signal or the link's owner, or drive it by its events)"
                           allowed_box_loops)
    endif()
    if(line MATCHES "QEvent::DeferredDelete" AND NOT f STREQUAL "src/windows/windowlife.cpp")
      string(STRIP "${line}" l)
      message(STATUS "a deletion put off outside WindowLife: ${f}: ${l}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
foreach(list allowed_timers allowed_zero_timers allowed_timed_waits allowed_time_loops allowed_person_waits
                 allowed_box_loops)
  count_stale(${list})
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} waits of their own or stale exceptions (listen to the link's signal, "
                      "wait for a state with a deadline, or let WindowLife hold the window)")
endif()
