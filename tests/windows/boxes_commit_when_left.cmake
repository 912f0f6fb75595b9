# Fails when a text box of a window that talks to the unit is not the shared box that commits when
# left (LeaveCommitEdit), or when code acts on a focus-out by a filter or handler of its own: a
# focus-out also comes when the window is deactivated, closed or hidden, and a half-typed entry
# then reached the unit. What the operator typed, and only that, goes out when the box is left
# inside its window; the shared box and windows/leavecommitedit.h hold that rule in one place.
# Usage: cmake -DSRC=<source dir> [-DPLANTED=<file>] -P boxes_commit_when_left.cmake
# PLANTED is read as one more file of a window that talks to the unit (the check's own test).
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../allowed_lines.cmake)
# The folders of windows that talk to the unit: every text box there is the shared one.
set(unit_windows src/operator/ src/program/ src/advanced/ src/configuration/)
# Exceptions, as "file|whole statement (without semicolons)|reason" (tests/allowed_lines.cmake);
# an entry whose statement changed or went fails as stale.
set(allowed_boxes
  "src/advanced/advancedpages.cpp|m_txtTXD = new QLineEdit(frame)|the service terminal: each key goes to the unit as it is typed, nothing is committed"
  "src/advanced/tunepage.cpp|m_lblReturn = new QLineEdit(frame)|read-only: shows the tune menu's return code")
set(allowed_focus_out
  "src/windows/leavecommitedit.h|void focusOutEvent(QFocusEvent *e) override|the shared box"
  "src/windows/leavecommitedit.cpp|if (event->type() != QEvent::FocusOut) return false|the rule for other controls (whenLeftInsideWindow)"
  "src/windows/leavecommitedit.cpp|void LeaveCommitEdit::focusOutEvent(QFocusEvent *e) {|the shared box"
  "src/windows/leavecommitedit.cpp|QLineEdit::focusOutEvent(e)|the shared box"
  "src/app/wiregraphinteraction.cpp|case QEvent::FocusOut: {|the graph's note box hides itself when it loses the focus, and writes nothing to the unit")

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/src/*.h ${SRC}/src/*.cpp)
set(files ${sources})
if(PLANTED)
  list(APPEND files ${PLANTED})
endif()
set(faults 0)
foreach(f IN LISTS files)
  if(PLANTED AND f STREQUAL PLANTED)
    set(path ${f})
    set(window_file TRUE)
  else()
    set(path ${SRC}/${f})
    set(window_file FALSE)
    foreach(d IN LISTS unit_windows)
      string(FIND "${f}" "${d}" at)
      if(at EQUAL 0)
        set(window_file TRUE)
      endif()
    endforeach()
  endif()
  read_source_lines(lines ${path})
  set(i -1)
  foreach(line IN LISTS lines)
    math(EXPR i "${i} + 1")
    # A plain box made, derived from, or committed by its own signals, in a window that talks to the unit.
    if(window_file AND line MATCHES "new[ \t]+QLineEdit[ \t]*[({]|public[ \t]+QLineEdit|QLineEdit::editingFinished|QLineEdit::returnPressed")
      count_unless_allowed("not the shared box" allowed_boxes)
    endif()
    if(line MATCHES "QEvent::FocusOut|focusOutEvent[ \t]*\\(")
      count_unless_allowed("focus-out of its own" allowed_focus_out)
    endif()
  endforeach()
endforeach()
count_stale(allowed_boxes)
count_stale(allowed_focus_out)
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} box(es) or focus-out handler(s) outside the shared box (see above): use "
                      "LeaveCommitEdit, or whenLeftInsideWindow for another control.")
endif()
