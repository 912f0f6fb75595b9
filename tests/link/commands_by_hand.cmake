# Fails on a unit command spelled by hand outside the link: every command the program sends is
# built by a function of link/commands, which checks what goes into it and is what the simulator
# is taught. Read in every folder of src/ but link/, comments left out; a command by hand is
#   - a literal that starts like a command ("?MM ", "=PR", "?AP") joined to something by `+` or
#     filled by `.arg(`;
#   - a command's sign put before a mnemonic (`QLatin1Char('?') + m`);
#   - the command's end put after something (`+ cmd::CR`), or a literal command with its CR ("=RC\r").
# A literal command handed whole to a function that ends it (`send(QStringLiteral("?AP"))`) is no
# command by hand: nothing outside can change it.
# Usage: cmake -DSRC=<source dir> -P commands_by_hand.cmake
cmake_minimum_required(VERSION 3.20)
include(${CMAKE_CURRENT_LIST_DIR}/../allowed_lines.cmake)

# Statements that build a command outside link/commands, as "file|whole statement|reason".
set(allowed)

set(literal "\"[?=][A-Z][A-Z][^\"]*\"")
set(patterns
  "${literal}[ \t)]*(\\+|\\.arg\\()"
  "\\+[ \t]*(QStringLiteral|QLatin1String|QString::fromLatin1)?[ \t(]*${literal}"
  "QLatin1Char\\('[?=]'\\)[ \t]*\\+"
  "\\+[ \t]*(cmd::)?CR([^A-Za-z0-9_]|$)"
  "\"[?=][A-Z][A-Z][^\"]*\\\\r\"")

file(GLOB_RECURSE sources RELATIVE ${SRC} ${SRC}/src/*.h ${SRC}/src/*.cpp)
list(FILTER sources EXCLUDE REGEX "^src/link/")
set(faults 0)
foreach(f IN LISTS sources)
  read_source_lines(lines ${SRC}/${f})
  foreach(line IN LISTS lines)
    # Comments say what a command is; only code builds one.
    string(REGEX REPLACE "^[ \t]*//.*" "" code "${line}")
    string(REGEX REPLACE "[ \t]//[^\"]*$" "" code "${code}")
    foreach(p IN LISTS patterns)
      if(code MATCHES "${p}")
        count_statement_unless_allowed("a unit command built by hand, not through link/commands" allowed "${code}")
        break()
      endif()
    endforeach()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} unit command(s) built by hand outside link/: add a builder to link/commands and call it")
endif()
