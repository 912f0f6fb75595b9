# Fails when code of src/ opens a file for reading, or reads a device whole, any way but through
# platform/boundedfile.h (ReadFileInto, ReadWholeFile, OpenRegularFile): a file from outside may
# be a FIFO that never opens, a device that never ends, or one that grows while it is read, and
# only that reader refuses them and stops one byte past its cap.
# Usage: cmake -DSRC=<source dir> -P files_read_bounded.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/lines_outside.cmake)
set(allowed src/platform/boundedfile.cpp
    # A mail attachment: a regular file only (fstat), streamed to the server in pieces up to the
    # size it had when it was taken, never held whole.
    src/platform/smtpmailer.cpp
    # The key of the program's own data folder: owner-only, O_NOFOLLOW, a fixed number of bytes.
    src/link/sealedsecret.cpp
    # The one-shot handover file of the program's own data folder: owner-only, O_NOFOLLOW, at most
    # 4096 bytes read.
    src/security/handover.cpp
    # The folder of a file just written, opened O_DIRECTORY only to be synced: nothing is read.
    src/platform/wholefile.cpp
    # A serial port and a socket, not files: the link caps what an exchange holds.
    src/link/serialendpoint.cpp
    src/link/tcpendpoint.h)
set(pattern "QIODevice::ReadOnly|[.]readAll *\\(\\)|ifstream|fopen *\\(|(^|[^A-Za-z0-9_:])::open *\\(|archive_read_open_filename")

forbid_outside(${SRC} "${allowed}" "${pattern}"
               "Files read outside platform/boundedfile.h (use ReadWholeFile, ReadFileInto or OpenRegularFile)")
