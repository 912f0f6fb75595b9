# Shared by the tree checks: their exceptions are "path|whole statement|reason" entries. A
# statement is compared whole, its `//` comments and semicolons dropped and its spaces run
# together, so an entry allows that one statement of that file and nothing else written there
# later. An entry that allows nothing any more is stale: `count_stale` counts it as a fault.
# Entries are written without their semicolons (a CMake list would split on them), as the checks
# print the statements they find.

# The lines of a file as a CMake list. `;`, `[` and `]` stand as `§`, `‹` and `›` in it, since
# CMake's lists split on the first and do not split inside the other two.
function(read_source_lines out path)
  file(READ ${path} text)
  string(REPLACE ";" "§" text "${text}")
  string(REPLACE "[" "‹" text "${text}")
  string(REPLACE "]" "›" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A statement (or an entry's text) as it is compared and printed: no comments, no semicolons,
# spaces run together, brackets as written.
function(compared_form out text)
  string(REGEX REPLACE "(^|[ \t])//[^§]*$" "" text "${text}")
  string(REPLACE "§" " " text "${text}")
  string(REPLACE "‹" "[" text "${text}")
  string(REPLACE "›" "]" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  string(REGEX REPLACE " ([),])" "\\1" text "${text}")
  string(STRIP "${text}" text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The statement that starts at line `index` of `lines` (read_source_lines), compared form: lines
# are joined until the parentheses close and the statement ends (`;`, or a block opened at `{`).
function(statement_at out lines index)
  list(LENGTH lines n)
  set(text "")
  set(i ${index})
  while(i LESS n)
    list(GET lines ${i} l)
    string(REGEX REPLACE "(^|[ \t])//.*$" "" l "${l}")
    string(APPEND text " ${l}")
    string(REGEX MATCHALL "\\(" po "${text}")
    string(REGEX MATCHALL "\\)" pc "${text}")
    string(REGEX MATCHALL "{" bo "${text}")
    string(REGEX MATCHALL "}" bc "${text}")
    list(LENGTH po po)
    list(LENGTH pc pc)
    list(LENGTH bo bo)
    list(LENGTH bc bc)
    string(STRIP "${text}" t)
    math(EXPR taken "${i} - ${index}")
    if(taken GREATER 40 OR (NOT po GREATER pc AND (t MATCHES "§$" OR (t MATCHES "{$" AND bo GREATER bc)
                                                  OR (t MATCHES "}$" AND NOT bo GREATER bc))))
      break()
    endif()
    math(EXPR i "${i} + 1")
  endwhile()
  compared_form(text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Sets <out> TRUE when an entry of <file> is the statement <statement> (compared form), and
# notes the entry as used.
function(allowed_line out file statement)
  set(ok FALSE)
  foreach(a IN LISTS ARGN)
    if(NOT a MATCHES "^([^|]*)\\|(.*)\\|([^|]*)$")
      message(FATAL_ERROR "an exception entry is not \"path|statement|reason\": ${a}")
    endif()
    set(apath "${CMAKE_MATCH_1}")
    compared_form(atext "${CMAKE_MATCH_2}")
    if(file STREQUAL apath AND statement STREQUAL atext)
      set(ok TRUE)
      set_property(GLOBAL APPEND PROPERTY kv_allowed_used "${apath}|${atext}")
    endif()
  endforeach()
  set(${out} ${ok} PARENT_SCOPE)
endfunction()

# Counts the statement starting at line `i` of `lines` in file `f` as one more of `faults`, told as
# `what`, unless an entry of the list named `allowed` is that statement. A macro: it reads the
# caller's `f`, `lines` and `i` and sets its `faults`.
macro(count_unless_allowed what allowed)
  statement_at(_stmt "${lines}" ${i})
  count_compared_unless_allowed("${what}" ${allowed})
endmacro()

# The same for a statement the check has already cut out (`stmt`, any form).
macro(count_statement_unless_allowed what allowed stmt)
  compared_form(_stmt "${stmt}")
  count_compared_unless_allowed("${what}" ${allowed})
endmacro()

# What both count: the statement `_stmt`, in compared form.
macro(count_compared_unless_allowed what allowed)
  allowed_line(_ok "${f}" "${_stmt}" ${${allowed}})
  if(NOT _ok)
    message(STATUS "${what}: ${f}: ${_stmt}")
    math(EXPR faults "${faults} + 1")
  endif()
endmacro()

# Counts each entry of the list named `allowed` that allowed nothing as one more of the caller's
# `faults`: its statement changed or went, so the entry would allow whatever is written there next.
function(count_stale list_name)
  get_property(used GLOBAL PROPERTY kv_allowed_used)
  set(n ${faults})
  foreach(a IN LISTS ${list_name})
    string(REGEX MATCH "^([^|]*)\\|(.*)\\|([^|]*)$" m "${a}")
    set(apath "${CMAKE_MATCH_1}")
    compared_form(atext "${CMAKE_MATCH_2}")
    set(found FALSE)
    foreach(u IN LISTS used)
      if(u STREQUAL "${apath}|${atext}")
        set(found TRUE)
      endif()
    endforeach()
    if(NOT found)
      message(STATUS "a stale exception in `${list_name}` (its statement changed or went: remove the entry, "
                     "or write the statement as it now reads): ${apath}: ${atext}")
      math(EXPR n "${n} + 1")
    endif()
  endforeach()
  set(faults ${n} PARENT_SCOPE)
endfunction()
