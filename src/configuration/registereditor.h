#pragma once
// The Address Modify page without its widgets: read and write any panel word ("?MM"/"=MM") or
// board word ("?AM"/"=AM") by address, scroll position or named register.
#include "link/linkcontrol.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace kv {
class CommandChannel;
struct LinkState;
enum class Door;
struct Services;
} // namespace kv

namespace kv::conf {

inline constexpr int PanelScrollMax = 511;
inline constexpr int PanelEepromPositions = 167; // 0..166 = B600..B6A6
inline constexpr int BoardScrollMax = 400;
inline const QString BadAddressText = QStringLiteral("The address must be one to four hex digits.");
inline const QString BadValueText =
    QStringLiteral("The value cannot be written: enter hex digits, a whole number from -32768 to 65535 with "
                   "\"Show Decimal\", or at most 8 characters with \"to ASCII\".");

// What a side shows for a read the unit did not answer.
inline const QString NoAnswerText = QStringLiteral("no answer");

// One side of the editor as its controls show it.
struct EditorSide {
    QString address;          // txtAddress / txtAddress2
    int scroll = 0;           // HScroll1 / HScroll2
    QString data;             // lblData / lblData2
    QString suffix = QStringLiteral("h");
    bool decimal = false;     // "Show Decimal"
    bool ascii = false;       // "to ASCII"
    QString entry = QStringLiteral("0000"); // txtData / txtData2
};

class RegisterEditor {
public:
    RegisterEditor(CommandChannel &channel, LinkControl link, Services &services,
                   std::function<void()> readSerialNumber);

    EditorSide panel = startSide(QStringLiteral("B600"), 0);
    EditorSide board = startSide(QStringLiteral("1001"), 1);

    void ReadPanelRegister();
    void ReadBoardRegister();
    // A side's register through the door given; `stands` is asked after its exchange, and a
    // window gone by then is left alone.
    QCoro::Task<> readRegister(Door door, bool isPanel, std::function<bool()> stands);
    // False when nothing was sent (a value or address that cannot be written).
    bool WritePanelRegister();
    bool WriteBoardRegister();

    // Scroll bar Change: a new position reads the register there; the same position does nothing.
    void setPanelScroll(int pos);
    void setBoardScroll(int pos);
    // While the panel thumb is dragged: the address the box shows, nothing read.
    static QString panelDragAddress(int pos);
    void panelListClicked(int row);
    void boardListClicked(int row);

    static int panelAddressOfPosition(int pos);
    // Thumb position of a typed panel address; nullopt outside B600..B6A6 and 2000..2158.
    static std::optional<int> panelPositionOfAddress(int addr);

private:
    static EditorSide startSide(const QString &address, int scroll)
    {
        EditorSide s;
        s.address = address;
        s.scroll = scroll;
        return s;
    }
    void readSide(EditorSide &side, bool isPanel);
    EditorSide &sideOf(bool isPanel) { return isPanel ? panel : board; }
    [[nodiscard]] bool writeSide(EditorSide &side, bool isPanel);
    static QString hex4(int v);

    CommandChannel &m_channel;
    LinkControl m_link;
    const LinkState &m_ls;
    Services &m_sv;
    std::function<void()> m_readSerialNumber;
};

} // namespace kv::conf
