# Fails when a window's code sends a command to the unit and throws its result away: a write is
# made only through a routine that looks at the unit's answer (UnitWrite, or a caller that tests
# the returned reply). The list below holds exceptions; it is empty and no line may join it.
# Usage: cmake -DSRC=<source dir> -P unchecked_writes.cmake
cmake_minimum_required(VERSION 3.20)
set(known
)
set(call "^[ \t]*(m_p\\.send|send|m_channel\\.SendCommand|m_ch\\.SendCommand|SendOperatorCommand|query|sendOnce|sendAnswered|m_memory\\.Write(Panel|Board)Memory|m_p\\.memory\\.Write(Panel|Board)Memory|m_values\\.Write[A-Za-z]+)\\(")
file(GLOB_RECURSE sources ${SRC}/src/operator/*.cpp ${SRC}/src/program/*.cpp ${SRC}/src/advanced/*.cpp
     ${SRC}/src/configuration/*.cpp)
set(faults)
foreach(f IN LISTS sources)
  file(RELATIVE_PATH rel ${SRC} ${f})
  file(STRINGS ${f} lines)
  foreach(line IN LISTS lines)
    # The statement up to its ";" (file(STRINGS) keeps it escaped inside the line).
    string(REGEX REPLACE "\\\\?;.*$" "" text "${line}")
    string(STRIP "${text}" text)
    # Reads (a "?" command, the query commands) carry no setting; a result compared is looked
    # at. A "?" or "==" elsewhere (a condition inside the arguments) says nothing about the result.
    if(NOT text MATCHES "${call}" OR text MATCHES "Query|\"\\?|\\)\\.compare\\(")
      continue()
    endif()
    if(NOT "${rel}|${text}" IN_LIST known)
      list(APPEND faults "${rel}: ${text}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "A command to the unit whose result nobody looks at (write it through UnitWrite):\n  ${text}")
endif()
