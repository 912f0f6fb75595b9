# Fails when a window's code sends a command to the unit and throws its result away: a write is
# made only through a routine that looks at the unit's answer (UnitWrite, or a caller that tests
# the returned reply). The writes below predate that rule and are still to be moved onto it; a
# line leaves the list when it is, and no new one may join it.
# Usage: cmake -DSRC=<source dir> -P unchecked_writes.cmake
cmake_minimum_required(VERSION 3.20)
set(known
  "src/configuration/configcontroller.cpp|send(cmd::ToggleRunState())"
  "src/configuration/configcontroller.cpp|send(commandOf(b))"
  "src/configuration/configmodbus.cpp|m_memory.WriteBoardMemory(modbusHex4(commandWord(n, 0)), ZeroPad(m.device.toUpper(), 2) + fn)"
  "src/configuration/configmodbus.cpp|m_memory.WriteBoardMemory(modbusHex4(commandWord(n, 1)), ZeroPad(m.slaveRegister.toUpper(), 4))"
  "src/configuration/configmodbus.cpp|m_memory.WriteBoardMemory(modbusHex4(commandWord(n, 2)), ZeroPad(m.boardRegister.toUpper(), 4))"
  "src/configuration/configmodbus.cpp|m_memory.WriteBoardMemory(modbusHex4(commandWord(n, 3)),"
  "src/configuration/configmodbus.cpp|m_memory.WriteBoardMemory(modbusHex4(reg), word)"
  "src/configuration/configpages.cpp|m_channel.SendCommand(s)"
  "src/configuration/configpages.cpp|m_memory.WriteBoardMemory(pageAddr(reg), high + w.mid(2, 2))"
  "src/configuration/configpages.cpp|query(c)"
  "src/configuration/configpages.cpp|m_memory.WriteBoardMemory(QStringLiteral(\"10EC\"), QStringLiteral(\"01\") + w.mid(2, 2))"
  "src/configuration/configpages.cpp|m_memory.WritePanelMemory(QStringLiteral(\"203F\"), QStringLiteral(\"FF\"))"
  "src/configuration/configpages.cpp|m_memory.WritePanelMemory(QStringLiteral(\"203F\"), QStringLiteral(\"00\"))"
  "src/configuration/configpages.cpp|query(QStringLiteral(\"=MM \") + pageAddr(0x2013 + 2 * k) + QLatin1Char(' ') +"
  "src/configuration/configpages.cpp|m_memory.WritePanelMemory(QStringLiteral(\"207B\"), QStringLiteral(\"%1\").arg(index, 2, 10, QLatin1Char('0')) + w.mid(2, 2))"
  "src/configuration/configpages.cpp|m_memory.WritePanelMemory(QStringLiteral(\"2081\"), QStringLiteral(\"%1\").arg(index, 2, 10, QLatin1Char('0')))"
  "src/configuration/configpages.cpp|sendAnswered(cmd::WriteBoardWord(ScaleRegs[k], pageHex4(int(std::lround(slider / 100.0 * 65535)))), 5, 0.25)"
  "src/configuration/configpages.cpp|m_memory.WritePanelMemory(pageAddr(0x2014 + 2 * k), pageHex4(int(std::lround(slider / 100.0 * 1000))))"
  "src/configuration/configpages.cpp|query(cmd::PanelReset())"
  "src/configuration/configpages.cpp|query(cmd::BoardReset())"
  "src/configuration/memorybackup.cpp|m_channel.SendCommand(c)"
  "src/configuration/selftest.cpp|m_channel.SendCommand(s)"
  "src/program/programcontroller.cpp|send(cmd::WriteProgramLoop(cmd::ProgramLoop{m_m.Start, m_m.From, m_m.To}))"
  "src/program/programcontroller.cpp|send(cmd::ProgramStop())"
  "src/program/programcontroller.cpp|send(cmd::WritePanelWord(QString::fromLatin1(addr), hex))"
  "src/program/programcontroller.cpp|send(command)"
  "src/program/programcontroller.cpp|send(RestoreModeCommand(remembered))"
  "src/program/programcontroller.cpp|send(cmd::ToggleRunState())"
)
set(call "^[ \t]*(m_p\\.send|send|m_channel\\.SendCommand|m_ch\\.SendCommand|SendOperatorCommand|query|sendOnce|sendAnswered|m_memory\\.Write(Panel|Board)Memory|m_p\\.memory\\.Write(Panel|Board)Memory)\\(")
file(GLOB_RECURSE sources ${SRC}/src/operator/*.cpp ${SRC}/src/program/*.cpp ${SRC}/src/advanced/*.cpp
     ${SRC}/src/configuration/*.cpp)
set(faults)
foreach(f IN LISTS sources)
  file(RELATIVE_PATH rel ${SRC} ${f})
  file(STRINGS ${f} lines)
  foreach(line IN LISTS lines)
    # The statement up to its ";" (file(STRINGS) keeps it escaped inside the line).
    string(REGEX REPLACE "\\\\?;.*$" "" text "${line}")
    string(STRIP "${text}" text)
    # Reads ("?", the query commands) carry no setting; a result compared is looked at.
    if(NOT text MATCHES "${call}" OR text MATCHES "Query|\\?|\\.compare\\(|==")
      continue()
    endif()
    if(NOT "${rel}|${text}" IN_LIST known)
      list(APPEND faults "${rel}: ${text}")
    endif()
  endforeach()
endforeach()
if(faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "A command to the unit whose result nobody looks at (write it through UnitWrite):\n  ${text}")
endif()
