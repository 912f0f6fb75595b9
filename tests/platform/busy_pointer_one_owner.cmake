# Fails when code of src/ touches Qt's override cursor itself: the busy pointer has one owner
# (platform/busypointer.h), which counts each asker's hold and takes the pointer away over a box
# that waits for the person. A window that pushed or popped the cursor on its own would stand an
# hourglass over such a box, or take away the pointer another asker still holds.
# Usage: cmake -DSRC=<source dir> -P busy_pointer_one_owner.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/lines_outside.cmake)
set(allowed src/platform/busypointer.cpp)
set(touch "(set|restore|change)OverrideCursor")

forbid_outside(${SRC} "${allowed}" "${touch}"
               "The override cursor touched outside BusyPointer (hold a BusyPointer instead)")
