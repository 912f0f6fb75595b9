# Fails when code of src/ writes a file by any way but the owner-only ones of
# platform/wholefile.h (WriteWholeFile, OpenOwnerOnly): every file the program makes holds unit
# memory, settings, logs or accounts, and is the owner's alone from its first byte.
# Usage: cmake -DSRC=<source dir> -P files_owner_only.cmake
cmake_minimum_required(VERSION 3.20)
set(allowed src/platform/wholefile.cpp
    # The secret key file is made with open(2), 0600, O_EXCL and O_NOFOLLOW.
    src/link/sealedsecret.cpp
    # A serial port is a device, not a file the program makes.
    src/link/serialendpoint.cpp)
set(pattern "QSaveFile|QIODevice::(WriteOnly|ReadWrite|Append)|ofstream|fopen *\\(|QTemporaryFile")

file(GLOB_RECURSE sources ${SRC}/src/*.h ${SRC}/src/*.cpp)
set(faults)
foreach(f IN LISTS sources)
  file(RELATIVE_PATH rel ${SRC} ${f})
  if(rel IN_LIST allowed)
    continue()
  endif()
  file(READ ${f} text)
  if(NOT text MATCHES "${pattern}")
    continue()
  endif()
  string(REGEX REPLACE "[][;]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "${pattern}" AND NOT line MATCHES "OpenOwnerOnly")
      string(STRIP "${line}" line)
      list(APPEND faults "${rel}:${n}: ${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Files written outside platform/wholefile.h (use WriteWholeFile or OpenOwnerOnly):\n  ${text}")
endif()
