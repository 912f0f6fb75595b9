# Fails when code in src/ reaches a window's member by its name as text (a property read, a call
# through the meta-object, an old-style connect, a child looked up by name in another object): a
# renamed member would compile and then do nothing. Call through the window's type or an interface
# it implements instead.
# Usage: cmake -DSRC=<source dir> -P no_calls_by_name.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../allowed_lines.cmake)
# Uses of Qt's own that need a name, as "file|whole statement (without semicolons)|reason"
# (tests/allowed_lines.cmake); an entry whose statement changed or went fails as stale.
set(allowed
  "src/windows/windowlife.cpp|if (auto *life = window->findChild<WindowLife *>(QLatin1String(LifeObjectName), Qt::FindDirectChildrenOnly)) return life|the shared window layer finds the object it attached itself, under its own name"
  "src/app/wiresecurity.cpp|auto *pages = w ? w->findChild<BackdoorUserPages *>(QStringLiteral(\"userPages\")) : nullptr|the shell finds the object it attached to the window in this file, a plain QObject that only its name tells apart"
  "src/app/wiresecurity.cpp|if (auto *pages = win.findChild<BackdoorUserPages *>(QStringLiteral(\"userPages\")) pages && pages->security) pages->security->setServiceMode(true)|the same object, found again where the window is wired"
  "src/configuration/configpagesview.cpp|if (auto *first = xs->findChild<QRadioButton *>(QStringLiteral(\"optX_src0\"))) first->setToolTip(QStringLiteral(\"Change the source of the automatic auxiliary set point control\"))|a button of the group this file built a line above")
file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/src/*.h ${SRC}/src/*.cpp)
set(found)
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
    read_source_lines(lines ${SRC}/${f})
    set(i -1)
    foreach(line IN LISTS lines)
      math(EXPR i "${i} + 1")
      if(line MATCHES "(\\.|->)[ \t]*findChild(ren)?[ \t]*<[^>]*>[ \t]*\\([ \t]*[^) \t]"
         AND NOT line MATCHES "findChild(ren)?[ \t]*<[^>]*>[ \t]*\\([ \t]*(QString\\(\\)|Qt::)")
        statement_at(stmt "${lines}" ${i})
        allowed_line(ok "${f}" "${stmt}" ${allowed})
        if(NOT ok)
          list(APPEND hits "a child found by name: ${stmt}")
        endif()
      endif()
    endforeach()
  endif()
  if(hits)
    list(JOIN hits ", " h)
    list(APPEND found "${f}: ${h}")
  endif()
endforeach()
set(faults 0)
count_stale(allowed)
if(found OR faults GREATER 0)
  list(JOIN found "\n  " out)
  message(FATAL_ERROR "members reached by name (use the window's type), or stale exceptions:\n  ${out}")
endif()
