# Fails when code of src/ writes a file by any way but the owner-only ones of
# platform/wholefile.h (WriteWholeFile, OpenOwnerOnly): every file the program makes holds unit
# memory, settings, logs or accounts, and is the owner's alone from its first byte.
# Usage: cmake -DSRC=<source dir> -P files_owner_only.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/lines_outside.cmake)
set(allowed src/platform/wholefile.cpp
    # The secret key file is made with open(2), 0600, O_EXCL and O_NOFOLLOW.
    src/link/sealedsecret.cpp
    # A serial port is a device, not a file the program makes.
    src/link/serialendpoint.cpp)
set(pattern "QSaveFile|QIODevice::(WriteOnly|ReadWrite|Append)|ofstream|fopen *\\(|QTemporaryFile")

forbid_outside(${SRC} "${allowed}" "${pattern}"
               "Files written outside platform/wholefile.h (use WriteWholeFile or OpenOwnerOnly)" "OpenOwnerOnly")
