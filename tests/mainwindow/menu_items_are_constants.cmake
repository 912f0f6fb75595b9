# Fails when code in src/ or tools/ spells a main-window menu item's name as text instead of taking its
# constant from src/link/menuitems.h: a name spelled wrong would find no item and say nothing.
# Usage: cmake -DSRC=<source dir> [-DPLANTED=<file>] -P menu_items_are_constants.cmake
# PLANTED is read as one more source file (the check's own test).
cmake_minimum_required(VERSION 3.20)
file(STRINGS ${SRC}/src/link/menuitems.h decls REGEX "QLatin1String [A-Za-z0-9]+\\{\"[^\"]+\"\\}")
set(names)
foreach(d IN LISTS decls)
  # Menus and items; a separator's name is not looked up.
  if(d MATCHES "\\{\"((cmd|mnu)[A-Za-z0-9]+)\"\\}")
    list(APPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()
list(LENGTH names count)
if(count LESS 50)
  message(FATAL_ERROR "menuitems.h lists only ${count} names")
endif()
# Names other windows give their own menus and buttons, with the file that gives them.
set(own
  "src/logging/tools/sourceviewerwindow.cpp:mnuFile" # the source viewer's own File menu
  "src/logging/tools/sourceviewerwindow.cpp:cmdOpen" # and its Open Log File item
  "src/program/programwindow.cpp:cmdOpen"            # the program window's Open Profile item
  "src/advanced/serviceterminal.h:cmdAlarm"          # the service terminal's Alarm test button
)
file(GLOB_RECURSE sources ${SRC}/src/*.h ${SRC}/src/*.cpp ${SRC}/tools/*.h ${SRC}/tools/*.cpp)
if(PLANTED)
  list(APPEND sources ${PLANTED})
endif()
set(faults)
foreach(f IN LISTS sources)
  if(f MATCHES "/menuitems\\.h$")
    continue()
  endif()
  file(READ ${f} text)
  file(RELATIVE_PATH rel ${SRC} ${f})
  foreach(n IN LISTS names)
    string(FIND "${text}" "\"${n}\"" at)
    if(at GREATER -1 AND NOT "${rel}:${n}" IN_LIST own)
      list(APPEND faults "${rel}: \"${n}\"")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "menu item names spelled as text (use kv::menu):\n  ${text}")
endif()
