# Shared by the tree checks: their exceptions are "path|text in the line|reason" entries.
# allowed_line(<out> <file> <line> <entries...>) sets <out> TRUE when an entry of <file> holds a
# text found in <line>.
function(allowed_line out file line)
  set(ok FALSE)
  foreach(a IN LISTS ARGN)
    string(REPLACE "|" ";" parts "${a}")
    list(GET parts 0 apath)
    list(GET parts 1 atext)
    string(FIND "${line}" "${atext}" at)
    if(file STREQUAL apath AND NOT at EQUAL -1)
      set(ok TRUE)
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

# Counts `line` of file `f` as one more of `faults`, told as `what`, unless an entry of the list
# named `allowed` holds it. A macro: it reads and sets the caller's `f`, `line` and `faults`.
macro(count_unless_allowed what allowed)
  allowed_line(ok "${f}" "${line}" ${${allowed}})
  if(NOT ok)
    string(STRIP "${line}" l)
    message(STATUS "${what}: ${f}: ${l}")
    math(EXPR faults "${faults} + 1")
  endif()
endmacro()
