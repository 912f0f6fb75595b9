# Fails when code of src/ builds a message box by hand: every box goes through the helpers of
# platform/msgbox.h (MsgBox, MsgBoxEscaping, TimedMsgBox, MsgBoxCustom), so a box's prompt, title,
# style and escape answer are spelled one way and the Dialogs service stays the only way to the
# screen. Only the helpers themselves and the Dialogs service may name a request or a QMessageBox.
# Usage: cmake -DSRC=<source dir> -P message_boxes_through_msgbox.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/lines_outside.cmake)
set(allowed src/platform/msgbox.cpp src/platform/dialogs.h src/platform/dialogs.cpp src/platform/qtdialogs.cpp)

forbid_outside(${SRC} "${allowed}" "MessageBoxRequest|messageBox *\\(|QMessageBox"
               "Message boxes built outside platform/msgbox.h (use MsgBox and its kin)")
