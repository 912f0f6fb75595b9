#pragma once
// The panel's access codes (the operator's and the advanced code in words 2066..2069, the factory
// setup code in bytes B60E..B611) never show, never go into a file or report and are never
// written back from one. This is the one rule for that: every place that shows, traces, logs,
// lists, backs up, restores or reports unit text asks here, so a spelling or a span caught here
// is caught everywhere.
//
// A command is read as the panel reads it (tools/chamber-sim answers exactly so), and wider where
// the panel's own reading is not known: blanks (any whitespace, control or non-ASCII character)
// may stand before the "?" or "=" and after it; after the "MM" any run of characters that are not
// hex digits separates the address, and the value, whatever it holds; the mnemonic's letters may
// be of either case; the address may follow "MM" with no blank and may carry leading zeros. In the
// byte regions (below 1000 and from B600 up) a read answers the addressed byte and the next one,
// and a write of n digits sets n / 2 bytes; in the word region a read answers one word and a write
// of 8 digits sets two. A panel that takes only four digits as the address ("=MM206641424344") is
// covered as well: the masking holds for either reading.
#include <QByteArray>
#include <QString>
#include <QStringView>
#include <deque>

namespace kv {

inline const QString MaskedValue = QStringLiteral("********");

bool IsAccessCodeAddress(int addr);
// Below 1000h and from B600h on the panel's memory is counted in bytes, elsewhere in words.
bool IsPanelByteAddress(int addr);
// True when [first, last] holds an access-code byte or word.
bool SpansAccessCode(int first, int last);

// True when `cmd` (one command, or several separated by CR or LF) reads an answer that carries
// an access-code byte, or writes one.
bool TouchesAccessCodes(QStringView cmd);
// The command as it may be shown: a value written into an access code masked.
QString MaskedCommandText(const QString &cmd);
// Text the unit sent (one reply or several, echoes included) that answers a command touching an
// access code: its echo gives it away.
bool ShowsAccessCode(QByteArrayView unitText);
// An exchange as it may be shown or logged: the raw answer, or MaskedValue when the command or
// the answer touches an access code.
QString MaskedExchangeText(const QString &cmd, const QByteArray &raw);

// What a raw terminal may show of the unit's answers. Each reply goes with the command that
// asked, by order (a reply whose echo names a later command says the earlier ones went
// unanswered); it is masked when that command touches an access code, when its own echo does,
// or, for a reply that names no command sent, when any command still waiting does. While no
// masked command waits, what arrives shows as it comes until an echo gives a secret away; a
// reply that may be secret shows once its DC1 has come, masked or whole.
class RawReplyMask {
public:
    // A line that went out, up to and with its CR.
    void commandSent(const QString &line);
    // What may show of the bytes that arrived now.
    QByteArray shown(const QByteArray &arrived);
    // Nothing arrived for a while: what may show of a reply that never ended.
    QByteArray quiet();
    void reset();

    static QByteArray maskedReply();

private:
    struct Sent {
        QString line; // without its CR
        bool masked;
    };
    QByteArray decide();
    bool anyMaskedWaiting() const;
    bool mayShowNow() const;

    std::deque<Sent> m_sent;
    QByteArray m_reply; // the reply coming in, since the last DC1
    QByteArray m_held;  // the part of it not shown yet
};

} // namespace kv
