# Fails when code of src/ touches Qt's override cursor itself: the busy pointer has one owner
# (platform/busypointer.h), which counts each asker's hold and takes the pointer away over a box
# that waits for the person. A window that pushed or popped the cursor on its own would stand an
# hourglass over such a box, or take away the pointer another asker still holds.
# Usage: cmake -DSRC=<source dir> -P busy_pointer_one_owner.cmake
cmake_minimum_required(VERSION 3.20)
set(allowed src/platform/busypointer.cpp)
set(touch "(set|restore|change)OverrideCursor")

file(GLOB_RECURSE sources ${SRC}/src/*.h ${SRC}/src/*.cpp)
set(faults)
foreach(f IN LISTS sources)
  file(RELATIVE_PATH rel ${SRC} ${f})
  if(rel IN_LIST allowed)
    continue()
  endif()
  file(READ ${f} text)
  if(NOT text MATCHES "${touch}")
    continue()
  endif()
  # Semicolons and brackets would split or glue CMake list items; they do not matter here.
  string(REGEX REPLACE "[][;]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "${touch}")
      string(STRIP "${line}" line)
      list(APPEND faults "${rel}:${n}: ${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "The override cursor touched outside BusyPointer (hold a BusyPointer instead):\n  ${text}")
endif()
