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
