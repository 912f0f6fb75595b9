#pragma once
// The "COM Test" page: a raw terminal to the unit beside the command layer, the second way into
// the window's service mode, and the service test buttons that show single panel locations.
#include "advanced/backdoorparts.h"
#include "link/accesscodes.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <array>
#include <functional>
#include <optional>

namespace kv {

struct BackdoorSession;

// The main window's serial port and TCP client, used raw.
class RawTerminalLink {
public:
    virtual ~RawTerminalLink() = default;
    virtual bool serialOpen() const = 0;
    virtual bool writeSerial(const QByteArray &bytes) = 0;
    virtual QByteArray takeSerialInput() = 0;
    virtual bool tcpConnected() const = 0;
    virtual bool writeTcp(const QByteArray &bytes) = 0;
    // What the socket delivered outside an exchange: dropped before a key goes out, or taken.
    virtual void discardPendingReply() = 0;
    virtual QByteArray takePendingReply() = 0;
};

struct TestButton {
    const char *name;
    const char *caption;
    const char *address;
    enum Shape { ZeroFilled, AsItCame, FirstTwo } shape;
};

inline constexpr std::array<TestButton, 5> TestButtons{{
    {"cmdInstat", "FAULT STAT", "2006", TestButton::ZeroFilled},
    {"cmdSwitch16", "SWITCH16", "000E", TestButton::ZeroFilled},
    {"cmdTkConf", "TK_CONF", "B612", TestButton::AsItCame},
    {"cmdOptions", "OPTIONS", "B614", TestButton::FirstTwo},
    {"cmdAlarm", "ALARM", "000A", TestButton::ZeroFilled},
}};

inline const QString ExtraFeaturesText = QStringLiteral("Extra features enabled");
inline const QString TerminalCharacterNotice = QStringLiteral(
    "The unit's commands hold no control characters and no characters outside ASCII: the key was not sent.");

class ServiceTerminal {
public:
    // What the input box does with a typed character.
    struct KeyOutcome {
        bool startCode = false;    // "#": yellow, emptied, code entry begins
        bool clearBox = false;     // Enter outside code entry
        bool codeAccepted = false; // show ExtraFeaturesText and the service fields
        bool refused = false;      // a character no command holds: not sent, kept out of the box
    };

    ServiceTerminal(const BackdoorParts &parts, BackdoorSession &session, RawTerminalLink *link, QString code)
        : m_p(parts), m_s(session), m_link(link), m_code(std::move(code)) {}

    // SendTerminalKey: c typed into txtTXD, whose text is `boxText` before the character goes in.
    KeyOutcome SendTerminalKey(QChar c, const QString &boxText);

    // What the input box does, told to the window that shows it. The box edits as the platform
    // makes it; these are the changes beside that editing.
    struct BoxChange {
        bool keyGoesIn = true;  // false: the key is kept out of the box
        bool clear = false;     // emptied before the key goes in
        enum Look { Same, CodeEntry, Plain } look = Same; // CodeEntry: yellow, typed unseen
        bool echoShown = false; // the typed text shows again (after the code)
        std::optional<QString> text; // shown instead of what the box held
        bool cursorToEnd = false;
        bool showServiceFields = false;
    };
    // A key press on the box, with the text the key carries (one character is a key of the
    // terminal; anything else passes to the box untouched).
    BoxChange KeyPressed(const QString &keyText, const QString &boxText);
    // A mouse press on the box: the notice of the accepted code goes away.
    static BoxChange BoxPressed(const QString &boxText);
    // Keys typed on the tab strip, the other way into the service mode: true once they end the
    // service code, when the configuration window opens.
    bool TabStripKeys(const QString &keyText);
    // EchoTerminal: starts the receive loop (Run true), which hands what arrives to `append` pass
    // by pass for as long as it should and as `context` lives; with Run false ends a running loop
    // at its next pass. Returns at once.
    void EchoTerminal(bool run, QObject *context = nullptr, std::function<void(const QByteArray &)> append = {});
    // One pass of the loop: what arrived, and whether the loop may go on.
    QByteArray takeArrived(bool &goOn);

private:
    QByteArray takeRaw(bool &goOn);

public:
    // A test button: the text the display shows.
    QString RunTestButton(int index);

private:
    BackdoorParts m_p;
    BackdoorSession &m_s;
    RawTerminalLink *m_link;
    QString m_code;
    QString m_line;          // what was sent since the last Enter
    bool m_dropLine = false; // a write refused in read-only mode: the rest of its line stays here
    QByteArray m_held;       // read-only mode: a Modbus frame's first keys, until its function shows
    RawReplyMask m_replies;   // which reply answers which line, and which of them may show
    int m_quietPasses = 0;
    int m_echoLoop = 0; // the loop started last: an earlier one ends at its next pass
    // Passes of the receive loop without a byte before a reply without DC1 shows.
    static constexpr int QuietPasses = 25;
};

} // namespace kv
