# Fails when code of src/ builds a message box by hand: every box goes through the helpers of
# platform/msgbox.h (MsgBox, MsgBoxEscaping, TimedMsgBox, MsgBoxCustom), so a box's prompt, title,
# style and escape answer are spelled one way and the Dialogs service stays the only way to the
# screen. Only the helpers themselves and the Dialogs service may name a request or a QMessageBox.
# Usage: cmake -DSRC=<source dir> -P message_boxes_through_msgbox.cmake
cmake_minimum_required(VERSION 3.20)
set(allowed src/platform/msgbox.cpp src/platform/dialogs.h src/platform/dialogs.cpp src/platform/qtdialogs.cpp)

file(GLOB_RECURSE sources ${SRC}/src/*.h ${SRC}/src/*.cpp)
set(faults)
foreach(f IN LISTS sources)
  file(RELATIVE_PATH rel ${SRC} ${f})
  if(rel IN_LIST allowed)
    continue()
  endif()
  file(READ ${f} text)
  if(NOT text MATCHES "MessageBoxRequest|messageBox *\\(|QMessageBox")
    continue()
  endif()
  # Semicolons and brackets would split or glue CMake list items; they do not matter here.
  string(REGEX REPLACE "[][;]" " " text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(n 0)
  foreach(line IN LISTS lines)
    math(EXPR n "${n} + 1")
    if(line MATCHES "MessageBoxRequest|messageBox *\\(|QMessageBox")
      string(STRIP "${line}" line)
      list(APPEND faults "${rel}:${n}: ${line}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "Message boxes built outside platform/msgbox.h (use MsgBox and its kin):\n  ${text}")
endif()
