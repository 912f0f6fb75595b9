/*
 * Drives ControllerMemory against a simulated unit and checks both what it returns and which
 * commands it puts on the line. The channel hands each command to an answer function and records
 * it in sent; an empty optional from that function means silence. Reads repeat an unanswered word,
 * and writes repeat until the unit answers with the value written. Board access also depends on
 * state: reads need a successful probe of word 1001, and writes need a usable BoardVersion.
 */
#include "link/controllermemory.h"
#include "unitrig.h"

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// The channel records commands with their carriage return, so the expected text must carry it as
// well.
QString wire(const QString &text) { return text + QLatin1Char('\r'); }

// A fresh rig per case keeps sent commands, clock and memory contents apart. The answer function
// captures this, so a copied rig would still ask the first one's unit.
struct MemoryRig : UnitRig {
    MemoryUnit unit;
    // Built from members of UnitRig, which exist before any member of this struct.
    ControllerMemory memory{channel, state.link, test::unitRecord(state), services};
    MemoryRig()
    {
        channel.answer = [this](const QString &c) { return unit(c); };
        // These words answer with their own address, so a result such as 20052006 shows which
        // words were read and in what order.
        for (uint a : {0x000Eu, 0x2005u, 0x2006u, 0x2066u, 0x2067u, 0x2068u, 0x2069u})
            unit.panel[QStringLiteral("%1").arg(a, 4, 16, QLatin1Char('0')).toUpper()] =
                QStringLiteral("%1").arg(a & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper();
        // Text lies two characters to a word: B600 holds 3038 for "08", and B602 holds 3032 for
        // "02".
        unit.putText(0xB600, "0802286");
        unit.putText(0xB62E, "503m");
        unit.putText(0xB614, "\x80\x05");
    }
};

// A word carries two characters, so 7 characters take four words, and their 16 hex digits are cut
// to 14. The address goes up by 2 from B600 and B62E but by 1 from 2005 and 2066; a wrong step
// would skip or repeat words.
TEST(ControllerMemory, PanelReadsStepByBytesOrWordsAndCutToLength)
{
    struct Case {
        const char *start;
        int chars;
        QStringList addresses;
        const char *result;
    } cases[] = {
        {"000E", 2, {"000E"}, "000E"},
        {"B62E", 4, {"B62E", "B630"}, "3530336D"},
        {"B600", 7, {"B600", "B602", "B604", "B606"}, "30383032323836"},
        {"2005", 4, {"2005", "2006"}, "20052006"},
        {"2066", 8, {"2066", "2067", "2068", "2069"}, "2066206720682069"},
        {"B614", 1, {"B614"}, "80"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.start);
        MemoryRig rig;
        EXPECT_EQ(rig.memory.ReadPanelMemory(QString::fromLatin1(c.start), c.chars), QString::fromLatin1(c.result));
        QStringList expected;
        for (const QString &a : c.addresses)
            expected << wire(QStringLiteral("?MM ") + a);
        // Comparing the whole list also catches surplus queries and a wrong order.
        EXPECT_EQ(rig.channel.sent, expected);
    }
}

TEST(ControllerMemory, UnansweredWordIsAskedThreeTimesAndAPartialReadIsNoRead)
{
    MemoryRig rig;
    int b602 = 0;
    rig.channel.answer = [&](const QString &c) -> std::optional<QString> {
        // The counter moves only when B602 is asked, because && skips the increment for other
        // commands.
        if (c == wire(QStringLiteral("?MM B602")) && ++b602 < 3)
            return std::nullopt; // answered on the third send
        return rig.unit(c);
    };
    EXPECT_EQ(rig.memory.ReadPanelMemory(QStringLiteral("B600"), 7), QStringLiteral("30383032323836"));
    EXPECT_EQ(rig.channel.count(wire(QStringLiteral("?MM B602"))), 3);

    // One word that stays silent would shift the rest of the text into the wrong place.
    rig.channel.sent.clear();
    // B602 answers at once in this second read, since its counter is already past the limit; B604
    // is the word that stays silent.
    rig.unit.panel.erase(QStringLiteral("B604"));
    EXPECT_EQ(rig.memory.ReadPanelMemory(QStringLiteral("B600"), 7), QString());
    EXPECT_EQ(rig.channel.count(wire(QStringLiteral("?MM B604"))), 3);
    // The read stops at the failed word, so B606 is never asked.
    EXPECT_EQ(rig.channel.count(wire(QStringLiteral("?MM B606"))), 0);
}

// Too short, too long and non-hex answers are treated like silence: three sends, then an empty
// result.
TEST(ControllerMemory, AnswerThatIsNotFourHexDigitsCountsAsUnanswered)
{
    for (const char *garbage : {"12", "30383", "ZZZZ", "--.--"}) {
        SCOPED_TRACE(garbage);
        MemoryRig rig;
        rig.unit.panel[QStringLiteral("000E")] = QString::fromLatin1(garbage);
        EXPECT_EQ(rig.memory.ReadPanelMemory(QStringLiteral("000E"), 2), QString());
        EXPECT_EQ(rig.channel.sent.size(), 3);
    }
}

TEST(ControllerMemory, PanelWriteIsVerifiedByTheValueItAnswers)
{
    MemoryRig rig;
    EXPECT_EQ(rig.memory.WritePanelMemory(QStringLiteral("000E"), QStringLiteral("01")), QStringLiteral("01"));
    EXPECT_EQ(rig.channel.sent, QStringList{wire(QStringLiteral("=MM 000E 01"))});

    // A unit that keeps its old value is asked seven times, 0.05 s apart.
    rig.channel.sent.clear();
    rig.channel.answer = [](const QString &) { return QStringLiteral("00"); };
    // Taken after the first write, so the bound below covers the seven repeated sends alone: 7 x
    // 80 = 560 ms.
    const qint64 start = rig.clock.elapsedMs();
    // After the last try the unit's own answer is returned, not an error, so a caller must compare
    // it with the value it wanted.
    EXPECT_EQ(rig.memory.WritePanelMemory(QStringLiteral("000E"), QStringLiteral("01")), QStringLiteral("00"));
    EXPECT_EQ(rig.channel.count(wire(QStringLiteral("=MM 000E 01"))), 7);
    EXPECT_GE(rig.clock.elapsedMs() - start, 7 * (30 + 50));

    // Hex travels in upper case, so the unit's answer can match it.
    rig.channel.sent.clear();
    rig.channel.answer = [&](const QString &c) { return rig.unit(c); };
    EXPECT_EQ(rig.memory.WritePanelMemory(QStringLiteral("b62a"), QStringLiteral("0a1b")), QStringLiteral("0A1B"));
    EXPECT_EQ(rig.channel.sent, QStringList{wire(QStringLiteral("=MM B62A 0A1B"))});
}

TEST(ControllerMemory, MalformedAddressOrValueSendsNothing)
{
    MemoryRig rig;
    EXPECT_EQ(rig.memory.WritePanelMemory(QStringLiteral("000E"), QStringLiteral("1\r=MM 000E 00")), QString());
    EXPECT_EQ(rig.memory.WritePanelMemory(QStringLiteral("000E"), QStringLiteral("123")), QString());
    EXPECT_EQ(rig.memory.WritePanelMemory(QStringLiteral("000E;x"), QStringLiteral("12")), QString());
    EXPECT_EQ(rig.memory.ReadPanelMemory(QStringLiteral("B6 00"), 2), QString());
    EXPECT_EQ(rig.memory.ReadPanelMemory(QStringLiteral("12345"), 2), QString());
    // With a board version set, the two-digit value is the one reason left to refuse this write.
    test::writableUnit(rig.state).BoardVersion = QStringLiteral("123a");
    EXPECT_EQ(rig.memory.WriteBoardMemory(QStringLiteral("1083"), QStringLiteral("80")), QString());
    // Checked once at the end for all the calls above, since sent is never cleared in between.
    EXPECT_TRUE(rig.channel.sent.isEmpty());
}

// Word 1001 serves as the probe. While it fails, other board reads return empty without sending,
// which spares the line three useless tries per word.
TEST(ControllerMemory, BoardReadsStayOffTheLineWhileTheProbeFails)
{
    MemoryRig rig;
    rig.unit.boardFitted = false;
    EXPECT_EQ(rig.memory.ReadBoardMemory(0x1001), QString());
    EXPECT_FALSE(rig.memory.BoardPresent());
    EXPECT_EQ(rig.channel.sent, QStringList{wire(QStringLiteral("?AM 1001"))});

    rig.channel.sent.clear();
    EXPECT_EQ(rig.memory.ReadBoardMemory(0x107C), QString());
    // A version of 0 and an empty version both block the write, although address and value are
    // well formed.
    test::writableUnit(rig.state).BoardVersion = QStringLiteral("0");
    EXPECT_EQ(rig.memory.WriteBoardMemory(QStringLiteral("1083"), QStringLiteral("0080")), QString());
    test::writableUnit(rig.state).BoardVersion.clear();
    EXPECT_EQ(rig.memory.WriteBoardMemory(QStringLiteral("1083"), QStringLiteral("0080")), QString());
    EXPECT_TRUE(rig.channel.sent.isEmpty());
}

TEST(ControllerMemory, BoardReadsWhileTheBoardAnswers)
{
    MemoryRig rig;
    rig.unit.board = {{QStringLiteral("1001"), QStringLiteral("3132")}, {QStringLiteral("104C"), QStringLiteral("1f40")}};
    EXPECT_EQ(rig.memory.ReadBoardMemory(0x1001), QStringLiteral("3132"));
    EXPECT_TRUE(rig.memory.BoardPresent());
    // The unit answers 1f40 in lower case, and the read returns it in upper case.
    EXPECT_EQ(rig.memory.ReadBoardMemory(0x104C), QStringLiteral("1F40"));

    // A silent word of a known board: three counted tries, and the board stays known.
    rig.channel.sent.clear();
    EXPECT_EQ(rig.memory.ReadBoardMemory(0x1080), QString());
    EXPECT_EQ(rig.channel.count(wire(QStringLiteral("?AM 1080"))), 3);
    EXPECT_TRUE(rig.memory.BoardPresent());

    // A probe that fails forgets the board.
    rig.unit.boardFitted = false;
    // The returned text does not matter here; the failed probe clears BoardPresent, and the next
    // read then sends nothing.
    rig.memory.ReadBoardMemory(0x1001);
    EXPECT_FALSE(rig.memory.BoardPresent());
    rig.channel.sent.clear();
    EXPECT_EQ(rig.memory.ReadBoardMemory(0x104C), QString());
    EXPECT_TRUE(rig.channel.sent.isEmpty());
}

// Ten sends of 20 ms fill the 200 ms during which the probe may be repeated. With the rig's
// default silence, the earlier test sees a single send.
TEST(ControllerMemory, RefusedBoardProbeIsResentForAMomentBeforeItCounts)
{
    MemoryRig rig;
    rig.unit.boardFitted = false;
    // A refused command (busy, link lost) comes back at once instead of after the time-out.
    rig.channel.silentMs = 20;
    const qint64 start = rig.clock.elapsedMs();
    EXPECT_EQ(rig.memory.ReadBoardMemory(0x1001), QString());
    EXPECT_EQ(rig.channel.sent.size(), 10); // until 0.2 s have passed, then it counts once and gives up
    EXPECT_GE(rig.clock.elapsedMs() - start, 200);
}

TEST(ControllerMemory, BoardWriteIsVerifiedLikeAPanelWrite)
{
    MemoryRig rig;
    // A write goes by the version and not by the probe: no read of 1001 is sent before it.
    test::writableUnit(rig.state).BoardVersion = QStringLiteral("123a");
    // The old value differs from the one written, so the answer 0080 can come only from the write.
    rig.unit.board[QStringLiteral("1083")] = QStringLiteral("0000");
    EXPECT_EQ(rig.memory.WriteBoardMemory(QStringLiteral("1083"), QStringLiteral("0080")), QStringLiteral("0080"));
    EXPECT_EQ(rig.channel.sent, QStringList{wire(QStringLiteral("=AM 1083 0080"))});

    rig.channel.sent.clear();
    rig.channel.answer = [](const QString &) { return QStringLiteral("0000"); };
    EXPECT_EQ(rig.memory.WriteBoardMemory(QStringLiteral("1083"), QStringLiteral("0080")), QStringLiteral("0000"));
    EXPECT_EQ(rig.channel.sent.size(), 7);
}

TEST(ControllerMemory, BitChangeWritesTheByteBackWithOnlyThatBitChanged)
{
    MemoryRig rig;
    // The word reads 4107, and the byte at B612 is its first half, 41. The write carries just that
    // byte, so the 07 next to it is left alone.
    rig.unit.putText(0xB612, "\x41\x07");
    rig.timer1.setEnabled(true);
    bool timerDuringExchange = true;
    // Turns false as soon as one send finds timer1 disabled, and stays false.
    rig.channel.onSend = [&](const QString &) { timerDuringExchange = timerDuringExchange && rig.timer1.isEnabled(); };

    EXPECT_TRUE(rig.memory.ChangePanelBit(QStringLiteral("B612"), 0x80, true));
    // 41 with bit 80 set is C1. The outer parentheses keep the comma in the list from splitting
    // the macro's arguments.
    EXPECT_EQ(rig.channel.sent, (QStringList{wire(QStringLiteral("?MM B612")), wire(QStringLiteral("=MM B612 C1"))}));
    EXPECT_FALSE(timerDuringExchange);
    EXPECT_TRUE(rig.timer1.isEnabled());

    rig.channel.sent.clear();
    EXPECT_TRUE(rig.memory.ChangePanelBit(QStringLiteral("B612"), 0x01, false));
    // This starts from the C1 written above: clearing bit 01 gives C0, and bit 80 survives.
    EXPECT_EQ(rig.channel.sent.last(), wire(QStringLiteral("=MM B612 C0")));
    EXPECT_TRUE(rig.dialogs.records().empty());
}

TEST(ControllerMemory, BitChangeWritesNothingWhenTheReadIsIncomplete)
{
    // Silence, half a word and a non-hex digit. Writing back a byte built from these would change
    // bits nobody asked to change.
    for (const char *reply : {"", "41", "4G07"}) {
        SCOPED_TRACE(reply);
        MemoryRig rig;
        rig.unit.panel[QStringLiteral("B628")] = QString::fromLatin1(reply);
        // The empty row stands for a word that does not answer, so its entry is removed instead of
        // left blank.
        if (!*reply)
            rig.unit.panel.erase(QStringLiteral("B628"));
        rig.timer1.setEnabled(true);
        EXPECT_FALSE(rig.memory.ChangePanelBit(QStringLiteral("B628"), 0x01, true));
        // One query and no write: this read is not repeated, unlike those of ReadPanelMemory.
        EXPECT_EQ(rig.channel.sent, QStringList{wire(QStringLiteral("?MM B628"))});
        // ASSERT stops here if there is no message, before the next line takes the first one.
        ASSERT_EQ(rig.dialogs.messages().size(), 1u);
        EXPECT_TRUE(rig.dialogs.messages()[0].prompt.contains(QStringLiteral("B628")));
        // The timer has to come back on after a failure too, not just after a successful change.
        EXPECT_TRUE(rig.timer1.isEnabled());
    }
}

} // namespace
