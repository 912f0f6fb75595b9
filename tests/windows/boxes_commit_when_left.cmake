# Fails when a text box of a window that talks to the unit is not the shared box that commits when
# left (LeaveCommitEdit), or when code acts on a focus-out by a filter or handler of its own: a
# focus-out also comes when the window is deactivated, closed or hidden, and a half-typed entry
# then reached the unit. What the operator typed, and only that, goes out when the box is left
# inside its window; the shared box and windows/leavecommitedit.h hold that rule in one place.
# Usage: cmake -DSRC=<source dir> [-DPLANTED=<file>] -P boxes_commit_when_left.cmake
# PLANTED is read as one more file of a window that talks to the unit (the check's own test).
cmake_minimum_required(VERSION 3.20)
# The folders of windows that talk to the unit: every text box there is the shared one.
set(unit_windows src/operator/ src/program/ src/advanced/ src/configuration/)
# Exceptions, as "file|text of the line|reason"; an empty text takes the whole file.
set(allowed_boxes
  "src/advanced/advancedpages.cpp|m_txtTXD = new QLineEdit|the service terminal: each key goes to the unit as it is typed, nothing is committed"
  "src/advanced/advancedtunepage.cpp|m_lblReturn[p] = new QLineEdit|read-only: shows the tune menu's return code")
set(allowed_focus_out
  "src/windows/leavecommitedit.h||the shared box and its rules for other controls"
  "src/windows/leavecommitedit.cpp||the shared box and its rules for other controls"
  "src/app/wiregraphinteraction.cpp||the graph's note box hides itself when it loses the focus; it writes nothing to the unit")

function(is_allowed list file line out)
  set(hit FALSE)
  foreach(a IN LISTS ${list})
    string(FIND "${a}" "|" p1)
    string(SUBSTRING "${a}" 0 ${p1} afile)
    math(EXPR rest "${p1} + 1")
    string(SUBSTRING "${a}" ${rest} -1 tail)
    string(FIND "${tail}" "|" p2)
    string(SUBSTRING "${tail}" 0 ${p2} atext)
    if(afile STREQUAL file)
      if(atext STREQUAL "")
        set(hit TRUE)
      else()
        string(FIND "${line}" "${atext}" at)
        if(NOT at EQUAL -1)
          set(hit TRUE)
        endif()
      endif()
    endif()
  endforeach()
  set(${out} ${hit} PARENT_SCOPE)
endfunction()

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
  file(STRINGS ${path} lines)
  foreach(line IN LISTS lines)
    # A plain box made, derived from, or committed by its own signals, in a window that talks to the unit.
    if(window_file AND line MATCHES "new[ \t]+QLineEdit[ \t]*[({]|public[ \t]+QLineEdit|QLineEdit::editingFinished|QLineEdit::returnPressed")
      is_allowed(allowed_boxes "${f}" "${line}" ok)
      if(NOT ok)
        string(STRIP "${line}" l)
        message(STATUS "not the shared box: ${f}: ${l}")
        math(EXPR faults "${faults} + 1")
      endif()
    endif()
    if(line MATCHES "QEvent::FocusOut|focusOutEvent[ \t]*\\(")
      is_allowed(allowed_focus_out "${f}" "${line}" ok)
      if(NOT ok)
        string(STRIP "${line}" l)
        message(STATUS "focus-out of its own: ${f}: ${l}")
        math(EXPR faults "${faults} + 1")
      endif()
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} box(es) or focus-out handler(s) outside the shared box (see above): use "
                      "LeaveCommitEdit, or whenLeftInsideWindow for another control.")
endif()
