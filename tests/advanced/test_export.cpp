// The settings export file.
#include "advancedrig.h"
#include "advanced/settingsexport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

using namespace kv;
using namespace kv::test;

namespace {

// Builds on AdvancedRig with a unit that answers some reads and stays silent on others, so one
// report shows known values, gaps and a damaged reply side by side. Tests take a rig of their own
// and alter it before exporting.
struct ExportRig : AdvancedRig {
    SettingsExport exporter{parts};
    ExportFields fields;
    ExportRig()
    {
        // The default locale is process-wide; fixing it keeps any formatting that uses it
        // independent of the machine running the tests.
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        test::writableUnit(state).UnitSN = q("0802286");
        // Both Cascade words are given, but the Two Temp menu gets just its first, 1234, and Dry
        // Mode none. The report has to fill those gaps with ---- in place.
        unit.panel[q("B635")] = q("8000");
        unit.panel[q("B637")] = q("0001");
        unit.panel[q("B639")] = q("1234");
        // Answers the commands that are not plain panel reads. Returning nullopt stands for
        // silence, which is why the "wat pid" line below has three empty terms.
        unit.other = [](const QString &c) -> std::optional<QString> {
            if (c == wire("?AH"))
                return q("05.00");
            if (c == wire("?AR"))
                return q("00.50");
            if (c == wire("?AD"))
                return q("000");
            if (c == wire("?RH"))
                return q("1\r\n2*3"); // a unit writing lines of its own into the report
            return std::nullopt;
        };
        fields.sn = q("0802286");
        // The blanks around the labels matter: the report quotes a label exactly as held, blanks
        // included.
        fields.faults = {q("   OFF SWITCH FAULT "), q("    LOW WATER"), q("  TEMPERATURE"), q("HIGH PRESSURE"),
                         q(" LOW PRESSURE")};
        fields.fwsp = true;
    }
};

TEST(SettingsExport, TheReportsLines)
{
    ExportRig rig;
    const QStringList l = rig.exporter.reportLines(rig.fields);
    // The count is tied to the file test below, which expects 34 line ends: every report line, the
    // last one too, is closed with CR LF.
    ASSERT_EQ(l.size(), 34);
    EXPECT_TRUE(l[0].startsWith(q("Kelm Vantrel Version ")));
    EXPECT_EQ(l[2], q("SN: 0802286"));
    EXPECT_EQ(l[18], q("air pid: 05.00 / 00.50 / 000"));
    EXPECT_EQ(l[19], q("wat pid:  /  / "));
    EXPECT_EQ(l[21], q("Cascade Mode Tune Menu: 8000 0001"));
    // The reply to ?RH held a line break, so the whole term is replaced by --.-- and cannot add a
    // line to the report. The other two terms were not answered and stay empty.
    EXPECT_EQ(l[20], q("rh  pid: --.-- /  / "));
    EXPECT_EQ(l[22], q("Two Temp Tune Menu: 1234 ----")); // a missing word is never its neighbour
    EXPECT_EQ(l[23], q("Dry Mode Tune Menu: ---- ----"));
    EXPECT_EQ(l[25], q("Fault1 Label: '   OFF SWITCH FAULT '"));
    EXPECT_EQ(l[30], q("FWSP enabled: True"));
    EXPECT_EQ(l[31], q("RTD Cal enabled: False"));
    EXPECT_TRUE(rig.timer1.isEnabled());
}

TEST(SettingsExport, AuditEntryKeepsTheEndOfALongPath)
{
    // The prefix has 19 characters, so a path of 81 gives an entry of exactly 100 and is kept
    // whole. At 82 the path is cut to "~" and its last 80 characters: 19 + 1 + 80 is 100 again.
    const QString p81 = QString(81, QLatin1Char('a'));
    const QString p82 = QString(81, QLatin1Char('a')) + QLatin1Char('b');
    EXPECT_EQ(SettingsExport::auditEntry(p81), q("Settings exported: ") + p81);
    const QString e = SettingsExport::auditEntry(p82);
    EXPECT_EQ(e, q("Settings exported: ~") + p82.right(80));
    EXPECT_EQ(e.size(), 100);
}

TEST(SettingsExport, ProposesTheSerialAndAsksBeforeReplacing)
{
    ExportRig rig;
    const QString path = rig.env.path(q("unit settings.txt"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("an older and much longer report than the new one will ever be\r\n");
    old.close();
    // Answers are queued in the order the dialogs ask. The No leads back to the file dialog, so a
    // second file name must be waiting before the Yes.
    rig.dialogs.queueFileName(path);
    rig.dialogs.queueAnswer(Msg::No); // shows the dialog again
    rig.dialogs.queueFileName(path);
    rig.dialogs.queueAnswer(Msg::Yes);
    EXPECT_EQ(rig.exporter.ExportSettings(rig.fields, rig.env.root()), path);
    // One file written, one entry: the No before it exported nothing.
    EXPECT_EQ(rig.audit.entries, QStringList{SettingsExport::auditEntry(path)});
    const QByteArray text = readAll(path);
    EXPECT_EQ(text.count("\r\n"), 34);
    EXPECT_TRUE(text.startsWith("Kelm Vantrel Version "));
    // The old content must be gone, which shows the file was replaced and not appended to.
    EXPECT_FALSE(text.contains("older"));
    EXPECT_TRUE(IsOwnerOnly(path)) << "the unit's settings are the owner's alone, also over an older file";
    const auto saves = std::count_if(rig.dialogs.records().begin(), rig.dialogs.records().end(),
                                     [](const auto &r) { return r.kind == q("save"); });
    EXPECT_EQ(saves, 2);
}

TEST(SettingsExport, ProposalStaysInTheFolderWhateverTheSerial)
{
    struct Case {
        const char *sn;
        const char *file;
    };
    // A serial holding path parts is dropped from the proposal altogether, not trimmed down to its
    // last piece; an empty one leaves no leading blank before "settings.txt".
    const Case cases[] = {{"0802286", "0802286 settings.txt"},
                          {"../../x", "settings.txt"},
                          {"/etc/x", "settings.txt"},
                          {"", "settings.txt"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sn);
        ExportRig rig;
        // The proposal follows the serial in the shared state. fields.sn stays 0802286 in all four
        // cases, so using it instead would fail the last three.
        test::writableUnit(rig.state).UnitSN = q(c.sn);
        // An empty file name cancels the dialog; the proposed path is recorded all the same.
        rig.dialogs.queueFileName(QString());
        rig.exporter.ExportSettings(rig.fields, rig.env.root());
        ASSERT_FALSE(rig.dialogs.records().empty());
        EXPECT_EQ(rig.dialogs.records().back().proposed, QDir(rig.env.root()).filePath(q(c.file)));
    }
}

// Values that are not known are not exported: no file of empty fields with a blank "SN:".
TEST(SettingsExport, RefusedWhileTheUnitsValuesAreNotKnown)
{
    enum class When { LostBefore, NeverRead, LostWhileReadingTheTerms };
    const std::pair<const char *, When> cases[] = {{"link lost", When::LostBefore},
                                                   {"window never read the unit", When::NeverRead},
                                                   {"lost while the terms are read", When::LostWhileReadingTheTerms}};
    for (const auto &[name, when] : cases) {
        SCOPED_TRACE(name);
        ExportRig rig;
        const QString path = rig.env.path(q("lost settings.txt"));
        rig.dialogs.queueFileName(path);
        if (when == When::LostBefore)
            test::writableLink(rig.state).LinkLost = true;
        // Default-constructed fields stand for a window that was never filled from the unit,
        // although the link itself is up.
        if (when == When::NeverRead)
            rig.fields = ExportFields{};
        if (when == When::LostWhileReadingTheTerms) {
            // The link drops in the middle of the export, when ?AR is asked. A check made just
            // once at the start would miss this, so the state has to be looked at again after the
            // terms are read.
            rig.unit.other = [&rig](const QString &c) -> std::optional<QString> {
                if (c == wire("?AR"))
                    test::writableLink(rig.state).LinkLost = true;
                return std::nullopt;
            };
        }
        EXPECT_EQ(rig.exporter.ExportSettings(rig.fields, rig.env.root()), QString());
        EXPECT_EQ(rig.dialogs.countMessages(ExportUnknownNotice), 1);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_TRUE(rig.audit.entries.isEmpty()) << "nothing exported, nothing recorded";
        // In the third case commands have to go out before the link is lost, so silence on the
        // channel can be expected in the first two alone.
        if (when != When::LostWhileReadingTheTerms)
            EXPECT_TRUE(rig.channel.sent.isEmpty()) << "nothing asked of the unit";
    }
}

TEST(SettingsExport, CancelWritesNothingAndRecordsNothing)
{
    ExportRig rig;
    rig.dialogs.queueFileName(QString());
    EXPECT_EQ(rig.exporter.ExportSettings(rig.fields, rig.env.root()), QString());
    EXPECT_TRUE(rig.audit.entries.isEmpty());
    // The unit is not asked for its terms until a file has been chosen, so a cancelled export
    // costs no traffic on the link.
    EXPECT_TRUE(rig.channel.sent.isEmpty());
}

} // namespace
