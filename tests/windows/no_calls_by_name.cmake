# Fails when code in src/ reaches a window's member by its name as text (a property read, a call
# through the meta-object, an old-style connect, a child looked up by name in another object): a
# renamed member would compile and then do nothing. Call through the window's type or an interface
# it implements instead.
# Usage: cmake -DSRC=<source dir> -P no_calls_by_name.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../allowed_lines.cmake)
# Uses of Qt's own that need a name, as "file|text of the line|reason".
set(allowed
  "src/windows/windowlife.cpp|findChild<WindowLife *>(QLatin1String(LifeObjectName)|the shared window layer finds the object it attached itself, under its own name"
  "src/app/wiresecurity.cpp|findChild<BackdoorUserPages *>(QStringLiteral(\"userPages\"))|the shell finds the object it attached to the window in this file, a plain QObject that only its name tells apart"
  "src/configuration/configpagesview.cpp|xs->findChild<QRadioButton *>(QStringLiteral(\"optX_src0\"))|a button of the group this file built a line above")
file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/src/*.h ${SRC}/src/*.cpp)
set(faults)
foreach(f IN LISTS sources)
  file(READ ${SRC}/${f} text)
  set(hits)
  if(text MATCHES "[^A-Za-z_]property\\([ \t\r\n]*\"")
    list(APPEND hits "property(\"...\")")
  endif()
  if(text MATCHES "invokeMethod\\([^,;]*,[ \t\r\n]*\"")
    list(APPEND hits "invokeMethod(..., \"...\")")
  endif()
  if(text MATCHES "(SLOT|SIGNAL)\\(")
    list(APPEND hits "SLOT/SIGNAL")
  endif()
  # A child of another object looked up by name: `x->findChild<T>(name)`, `x.findChildren<T>(name)`.
  # Looking up by type alone (no name, or QString()) is typed.
  if(text MATCHES "(\\.|->)[ \t]*findChild(ren)?[ \t]*<")
    string(REGEX REPLACE "[][;]" " " flat "${text}")
    string(REPLACE "\n" ";" lines "${flat}")
    foreach(line IN LISTS lines)
      if(line MATCHES "(\\.|->)[ \t]*findChild(ren)?[ \t]*<[^>]*>[ \t]*\\([ \t]*[^) \t]"
         AND NOT line MATCHES "findChild(ren)?[ \t]*<[^>]*>[ \t]*\\([ \t]*(QString\\(\\)|Qt::)")
        allowed_line(ok "${f}" "${line}" ${allowed})
        if(NOT ok)
          string(STRIP "${line}" l)
          list(APPEND hits "a child found by name: ${l}")
        endif()
      endif()
    endforeach()
  endif()
  if(hits)
    list(JOIN hits ", " h)
    list(APPEND faults "${f}: ${h}")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " out)
  message(FATAL_ERROR "members reached by name (use the window's type):\n  ${out}")
endif()
