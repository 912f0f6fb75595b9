# Fails when a class or parts struct that is not listed below keeps the whole ProgramState: a new
# part takes the structs it uses (LinkState&, UnitIdentity&, ...). The list may only shrink; a
# class that leaves it takes its own parts from then on. (The shell, program.h, holds the core
# that owns the state, and kept it by reference when it stopped being the core.)
# Usage: cmake -DSRC=<source dir> -P whole_state_holders.cmake
cmake_minimum_required(VERSION 3.20)
set(known
  src/acquisition/acquisitionloop.h
  src/advanced/backdoorparts.h
  src/app/program.h
  src/app/shutdown.h
  src/app/startup.h
  src/configuration/configcontroller.h
  src/configuration/configwindow.h
  src/graph/interaction/graphinteraction.h
  src/graph/livegraph.h
  src/link/settingsio.h
  src/link/unitsettings.h
  src/logging/logfiles.h
  src/logging/mail/logmail.h
  src/mainwindow/maincommands.h
  src/mainwindow/mainwindow.h
  src/operator/operatorparts.h
  src/program/programcontroller.h
  src/program/programsession.h
)
file(GLOB_RECURSE headers ${SRC}/src/*.h)
set(faults)
foreach(f IN LISTS headers)
  file(RELATIVE_PATH rel ${SRC} ${f})
  if(rel IN_LIST known)
    continue()
  endif()
  # A member or a parts field that holds the whole state: "ProgramState &m_state;".
  file(STRINGS ${f} lines REGEX "^[ \t]*(const[ \t]+)?ProgramState[ \t]*&[ \t]*[A-Za-z_0-9]+;")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND faults "${rel}: ${line}")
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "These keep the whole ProgramState; hand them the parts they use:\n  ${text}")
endif()
