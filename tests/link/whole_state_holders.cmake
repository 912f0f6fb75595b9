# Fails when a class or parts struct that is not listed in whole_state_holders.txt keeps the whole
# ProgramState: a new part takes the structs it uses (LinkState&, UnitIdentity&, ...). The list may
# only shrink: it fails when it holds more headers than ARCHITECTURE.md says it does, and on a
# listed header that keeps the state no longer (take it off and lower the number). (The shell,
# program.h, holds the core that owns the state, and kept it by reference when it stopped being
# the core.)
# Usage: cmake -DSRC=<source dir> -P whole_state_holders.cmake
cmake_minimum_required(VERSION 3.20)
file(STRINGS ${SRC}/tests/link/whole_state_holders.txt known REGEX "^[^#]")
list(LENGTH known listed)
file(READ ${SRC}/ARCHITECTURE.md doc)
if(NOT doc MATCHES "whole_state_holders\\.txt`, ([0-9]+) headers")
  message(FATAL_ERROR "ARCHITECTURE.md does not say how many headers tests/link/whole_state_holders.txt holds "
                      "(\"whole_state_holders.txt`, <n> headers\")")
endif()
set(most ${CMAKE_MATCH_1})
set(faults)
if(listed GREATER most)
  list(APPEND faults "tests/link/whole_state_holders.txt: ${listed} headers, ARCHITECTURE.md allows ${most}: the list may only shrink")
endif()
file(GLOB_RECURSE headers ${SRC}/src/*.h)
foreach(f IN LISTS headers)
  file(RELATIVE_PATH rel ${SRC} ${f})
  # A member or a parts field that holds the whole state: "ProgramState &m_state;", or a pointer
  # to it ("ProgramState *m_state = nullptr;").
  file(STRINGS ${f} lines REGEX "^[ \t]*(const[ \t]+)?ProgramState[ \t]*[&*][ \t]*(const[ \t]+)?[A-Za-z_0-9]+[ \t]*(=[ \t][^;]*|{[^;]*})?;")
  if(rel IN_LIST known)
    if(lines)
      list(APPEND kept ${rel})
    endif()
    continue()
  endif()
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    list(APPEND faults "${rel}: ${line}")
  endforeach()
endforeach()
foreach(k IN LISTS known)
  if(NOT k IN_LIST kept)
    list(APPEND faults "${k}: keeps the whole state no longer: take it off tests/link/whole_state_holders.txt and lower the number in ARCHITECTURE.md")
  endif()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "These keep the whole ProgramState (hand them the parts they use), or the list of those that do grew or went stale:\n  ${text}")
endif()
