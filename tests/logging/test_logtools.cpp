// Column choice of an opened file, screen-data backup and the HMI conversion.
#include "operatorhands.h"
#include "link/formnames.h"
#include "logging/tools/filecolumns.h"
#include "logging/tools/filecolumnswindow.h"
#include "logging/tools/hmiconversion.h"
#include "logging/tools/hmiconversionwindow.h"
#include "logging/logformat.h"
#include "logrig.h"
#include "nullhooks.h"
#include "link/polllist.h"
#include "logging/tools/screenbackup.h"
#include "graph/screenmemory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <memory>

using namespace kv;
using namespace kv::test;

namespace {

// The polling clock, telling each switch as "on" or "off".
class RecordingTimer : public FakeSampleTimer {
public:
    // Keeps a reference, so the list must be declared before the timer and outlive it.
    explicit RecordingTimer(QStringList &log) : m_log(log) {}
    void setEnabled(bool on) override
    {
        m_log << (on ? "on" : "off");
        // The call is passed on after it is noted, so the fake clock's own state stays right.
        FakeSampleTimer::setEnabled(on);
    }

private:
    QStringList &m_log;
};

class RecordingPollMenu : public PollMenu {
public:
    void setPollItemCaption(int slot, const QString &caption) override { captions[slot] = caption; }
    // Only slots that were really set get an entry. A test can thus tell a hidden item from an
    // untouched one by its choice of default value.
    void setPollItemVisible(int slot, bool visible) override { visible_[slot] = visible; }
    QMap<int, QString> captions;
    QMap<int, bool> visible_;
};

// Builds a small log: a label note, a blank line, the header and one data line. The padding behind
// "Time" puts the names above the values. The data line holds a single value whatever the header
// says, so the number of columns has to come from the header.
QByteArray fileWithHeader(const QString &header)
{
    return (QStringLiteral("45123.500000 *Unit A12345\r\n*\r\n\r\nTime         ") + header
            + QStringLiteral("\r\n45123.500000 22.50\r\n"))
        .toLatin1();
}

} // namespace

TEST(FileColumns, HeaderNamesSplitByTheirKind)
{
    struct Case {
        const char *name;
        QByteArray text;
        // Index of the last column, hence 5 for six names, and -1 when the header cannot be read.
        int last;
        QStringList names;
    };
    TestEnv env;
    SettingsStore store(env.path("s.ini"));
    ScriptedDialogs dialogs(nullptr);
    PollList operatorList;
    PollListKeeper(operatorList, store, dialogs).SetDefaultPollList();
    // Makes the operator's list differ from the default one. When XP turns up as a column name, it
    // must have come from this list, with the question mark and the carriage return removed.
    operatorList.entries[0].command = QStringLiteral("?XP\r");
    // In the fallback case the header has five names but seven come back, with XP in front: they
    // replace the header's names and do not add to them.
    const Case cases[] = {
        {"the blanks after the default list's last name make no column",
         fileWithHeader("AP    RP    WP    AO    WS    WO    AS    RS    "), 7,
         {"AP", "RP", "WP", "AO", "WS", "WO", "AS", "RS"}},
        {"six names with trailing blanks keep their names",
         fileWithHeader("AP    RP    WP    AO    WS    WO    "), 5, {"AP", "RP", "WP", "AO", "WS", "WO"}},
        {"SG names are sixteen characters, AM and MM run to the second blank",
         fileWithHeader("SG 0 00.33 00.10 AM 104C;hex2dec/100-30.0 MM 000E MM 2005 AP RP WP"), 6,
         {"SG 0 00.33 00.10", "AM 104C;hex2dec/100-30.0", "MM 000E", "MM 2005", "AP", "RP", "WP"}},
        {"six columns or fewer fall back on the operator's first seven commands",
         fileWithHeader("AP    RP    WP    AO    WS    "), 6, {"XP", "RP", "WP", "AO", "WS", "WO", "AS"}},
        {"a file that starts with its header line", QByteArrayLiteral("Time         AP RP WP AO WS WO AS RS\r\n1 2\r\n"), 7,
         {"AP", "RP", "WP", "AO", "WS", "WO", "AS", "RS"}},
        {"no line end behind the header cannot be read", QByteArrayLiteral("*\r\n\r\nTime         AP RP"), -1, {}},
    };
    for (const Case &c : cases) {
        const FileColumns cols = ReadFileColumns(c.text, operatorList);
        EXPECT_EQ(cols.lastColumn, c.last) << c.name;
        for (int i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(cols.names[size_t(i)], c.names[i]) << c.name << " column " << i;
    }
}

namespace {
// Members are built in the order they are declared, and later ones refer to earlier ones: polling
// before the timer, menu before the keeper, and all of them before choice.
struct ColumnRig {
    LogRig rig;
    RecordingPollMenu menu;
    PollListKeeper keeper{test::writablePoll(rig.state), rig.settings, rig.dialogs, &menu};
    QStringList polling;
    RecordingTimer timer1{polling};
    QString allCaption;
    FileColumnChoice choice{rig.files, keeper, menu, timer1,
                            {[this](const QString &c) { allCaption = c; }}};
};
} // namespace

// load() stops the polling clock, stores the operator's list and puts the default list in memory.
// accept() writes the ticks and captions, and unload() ends the visit. The test follows that order
// and checks the state between the steps.
TEST(FileColumns, LoadSwapsInTheDefaultListAndOkCommitsTicksAndCaptions)
{
    ColumnRig r;
    // A label that differs from the default shows later that the list was saved before the default
    // one took its place.
    writablePoll(r.rig.state).entries[1].label = QStringLiteral("My humidity");
    // Seven names of different kinds, so the last index is 6. MM 2005 and QQ match nothing in the
    // default list and must appear under their own names.
    r.rig.files.setCurrentFile(fileWithHeader("AP RP AS7 SG 1 00.33 00.50 AM 1051;hex2dec*100/65536 MM 2005 QQ "));
    r.rig.files.FileVar[1] = true; // the previous file's choice presets its box
    r.choice.load();

    EXPECT_EQ(r.polling, QStringList{"off"});
    EXPECT_EQ(r.rig.settings.get(QStringLiteral("PollLbl1")), QStringLiteral("My humidity")) << "operator's list stored";
    EXPECT_EQ(r.rig.state.poll.PVCount, DefaultPVCount) << "default list in memory";
    ASSERT_EQ(r.choice.lastColumn(), 6);
    const QStringList captions{"Air Temperature", "Relative Humidity", "Air Set Point", "RH Sigma",
                               "Slave Air Output", "MM 2005", "QQ"};
    for (int f = 0; f <= 6; ++f)
        EXPECT_EQ(r.choice.caption(f), captions[f]) << f;
    EXPECT_EQ(r.rig.state.poll.entries[5].label, QStringLiteral("MM 2005")) << "unmatched names label their slot at once";
    EXPECT_TRUE(r.choice.checked(1));

    // This one box ticks columns 0, 1 and 2. Together with the tick on 6 that gives exactly the
    // flags expected after accept().
    r.choice.airRhWaterClicked(true);
    r.choice.setChecked(6, true);
    r.choice.accept();
    r.choice.unload();
    for (int f : {0, 1, 2, 6})
        EXPECT_TRUE(r.rig.files.FileVar[size_t(f)]) << f;
    EXPECT_FALSE(r.rig.files.FileVar[3]);
    EXPECT_EQ(r.menu.captions.value(2), QStringLiteral("Air Set Point"));
    EXPECT_TRUE(r.menu.visible_.value(6));
    // The default of true makes the check fail if slot 7 was never set, so hiding has to be an
    // explicit call.
    EXPECT_FALSE(r.menu.visible_.value(7, true)) << "items past the file's columns are hidden";
    EXPECT_EQ(r.polling, (QStringList{"off", "on"}));
}

// The two directions differ. Ticking the box only marks the columns and changes the caption, while
// clearing it also drops the flags in the file state at once, without waiting for accept().
TEST(FileColumns, AllVariablesClearedDropsEveryFlagAtOnce)
{
    ColumnRig r;
    r.rig.files.setCurrentFile(fileWithHeader("AP RP WP AO WS WO AS RS"));
    // All flags start as true, so the loop at the end can show that they were really cleared.
    r.rig.files.FileVar.fill(true);
    r.choice.load();
    r.choice.allVariablesClicked(true);
    EXPECT_EQ(r.allCaption, QStringLiteral("Deselect All Variables"));
    EXPECT_TRUE(r.choice.checked(7));
    r.choice.allVariablesClicked(false);
    EXPECT_EQ(r.allCaption, QStringLiteral("All Variables"));
    for (int j = 0; j < PollSlots - 1; ++j)
        EXPECT_FALSE(r.rig.files.FileVar[size_t(j)]) << "cleared without OK: " << j;
}

TEST(FileColumns, WindowOffersOneBoxPerColumnAndItsCloseBoxSkipsTheCommit)
{
    ColumnRig r;
    r.rig.files.setCurrentFile(fileWithHeader("AP RP WP AO WS WO AS RS"));
    {
        // The inner scope destroys this window before a second one is opened on the same choice.
        FileColumnsWindow w(r.choice, nullptr);
        EXPECT_EQ(w.objectName(), formName(form::OpenLog));
        EXPECT_EQ(w.columnBox(1)->text(), QStringLiteral("Relative Humidity"));
        // The window is never shown, so isVisible() would be false for every box. isVisibleTo()
        // asks whether the box would appear along with its window. Eight names use boxes 0 to 7,
        // so box 8 is hidden.
        EXPECT_FALSE(w.columnBox(8)->isVisibleTo(&w));
        w.columnBox(3)->click();
        hands::closeBox(&w);
    }
    EXPECT_FALSE(r.rig.files.FileVar[3]) << "closed without OK";
    // Polling is resumed even when the choice is thrown away. Otherwise the close box would leave
    // the clock stopped.
    EXPECT_EQ(r.polling, (QStringList{"off", "on"}));

    FileColumnsWindow w(r.choice, nullptr);
    w.columnBox(3)->click();
    w.okButton()->click();
    EXPECT_TRUE(r.rig.files.FileVar[3]);
}

// A log with all 22 columns: the last one has its box like every other and can be drawn.
TEST(FileColumns, TheTwentySecondColumnHasItsBox)
{
    ColumnRig r;
    QStringList names;
    // The names run from C0 to C21, one for each slot, so the last one tests the upper edge of the
    // boxes, the flags and the menu alike.
    for (int f = 0; f < PollSlots; ++f)
        names << QStringLiteral("C%1").arg(f);
    r.rig.files.setCurrentFile(fileWithHeader(names.join(QLatin1Char(' '))));
    FileColumnsWindow w(r.choice, nullptr);
    ASSERT_EQ(r.choice.lastColumn(), PollSlots - 1);
    QCheckBox *last = w.columnBox(PollSlots - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->isVisibleTo(&w));
    EXPECT_EQ(last->text(), QStringLiteral("C21"));
    last->click();
    w.okButton()->click();
    EXPECT_TRUE(r.rig.files.FileVar[size_t(PollSlots - 1)]);
    EXPECT_TRUE(r.menu.visible_.value(PollSlots - 1));
}

TEST(ScreenBackup, DataLinesCarryVariablesZeroToSevenInTheirFormats)
{
    ScreenMemory mem;
    const double t0 = 45123.5;
    // One 8640th of a day is ten seconds, the distance between two samples.
    for (int s = 0; s < 3; ++s)
        for (int v = 0; v <= 7; ++v)
            if (v != 2 || s < 2) // variable 2 is one sample short
                mem.store(v, t0 + s / 8640.0, v == 3 ? 45 : 5.2 + v, t0);
    const QStringList lines = ScreenBackupLines(mem).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    // Variables 3 and 5 are written with one decimal and three places before the point, the others
    // here with two of each: 45 becomes 045.0, and 5.2 + 5 becomes 010.2, but 5.2 + 6 becomes
    // 11.20.
    EXPECT_EQ(lines[0], QStringLiteral("45123.500000 05.20 06.20 07.20 045.0 09.20 010.2 11.20 12.20"));
    // Piece 0 is the time, so piece 3 is variable 2, which has no third sample. The gap is filled
    // with the missing sign so that later columns keep their places.
    EXPECT_TRUE(lines[2].split(' ')[3] == QStringLiteral("--.--")) << lines[2].toStdString();
}

// Where the link stopped taking data the screen memory parts its traces; its backup says so with
// a record of missing values, as the log written live did, so both are drawn alike.
TEST(ScreenBackup, DataNotTakenBecomeARecordOfMissingValues)
{
    ScreenMemory mem;
    const double t0 = 45123.5;
    // The third sample of every variable is stored with the last argument true, which marks the
    // break in front of it.
    for (int s = 0; s < 4; ++s)
        for (int v = 0; v <= 7; ++v)
            mem.store(v, t0 + s / 8640.0, 20, t0, s == 2);
    const QStringList lines = ScreenBackupLines(mem).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Four samples and one added record for the break.
    ASSERT_EQ(lines.size(), 5);
    // The added record carries the time of the second sample, ten seconds after the start, so the
    // trace ends where the last data before the break was taken.
    EXPECT_EQ(lines[2], QStringLiteral("45123.500116 --.-- --.-- --.-- --.-- --.-- --.-- --.-- --.--"));
    EXPECT_TRUE(lines[3].startsWith(QStringLiteral("45123.500231 20.00"))) << lines[3].toStdString();
}

namespace {
struct BackupRig {
    LogRig rig;
    ScreenMemory mem;
    QStringList notesInto;
    ScreenDataBackup backup{{rig.state.unit, rig.files, rig.services, rig.logs, rig.audit, mem},
                            nullHooks<ScreenDataBackup::Hooks>({[this](const QString &p) { notesInto << p; }, {}})};
    // Four samples of variables 0 to 2 only, each valued 20 + s + v. The remaining columns of a
    // backup must therefore show as missing.
    BackupRig()
    {
        for (int s = 0; s < 4; ++s)
            for (int v = 0; v <= 2; ++v)
                mem.store(v, 45120.25 + s / 8640.0, 20 + s + v, 45120.25);
    }
};
} // namespace

TEST(ScreenBackup, WritesTheMemoryAndLogsOnIntoTheNewFile)
{
    // Runs once for each form of the file. The setting and the file's ending are changed together,
    // and plainText() lets both runs share the same checks.
    for (bool cipher : {false, true}) {
        BackupRig r;
        r.rig.files.FileEncryption = cipher;
        const QString path = r.rig.path(cipher ? "backup.log" : "backup.txt");
        // The answers are queued in the order they are asked for: first the question, then the
        // name in the save dialog.
        r.rig.dialogs.queueAnswer(Msg::Ok);
        r.rig.dialogs.queueFileName(path);
        r.backup.BackupScreenData();

        ASSERT_TRUE(r.rig.files.filelog) << cipher;
        EXPECT_EQ(r.rig.files.FileName, path);
        EXPECT_TRUE(r.rig.audit.entries.contains(QStringLiteral("Screen data backup: ") + path));
        EXPECT_EQ(r.notesInto, QStringList{path});
        // A plain file begins with the digits of its first date, so a leading x can only belong to
        // the other form.
        EXPECT_EQ(readAll(path).startsWith('x'), cipher) << "the name decides the form";
        // The file ends with its last data line: no empty line after it.
        const QString written = r.rig.plainText(path);
        EXPECT_TRUE(written.endsWith(QStringLiteral("--.--\r\n")) && !written.endsWith(QStringLiteral("\r\n\r\n")))
            << written.right(80).toStdString();
        // The backup leaves the log running on the new file. A record is added by hand to show
        // that it follows the saved samples.
        writableValues(r.rig.state).PVValue[0] = QStringLiteral("30.00");
        (void)r.rig.logs.AppendLogRecord(45121.0);
        const QString text = r.rig.plainText(path);
        EXPECT_TRUE(text.startsWith(QStringLiteral("45120.250000 *"))) << "dated at the oldest sample";
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // This is sample 1: ten seconds after 45120.25, with values 20 + 1 + v for the first three
        // variables.
        EXPECT_TRUE(lines.contains(QStringLiteral("45120.250116 21.00 22.00 23.00 --.-- --.-- --.-- --.-- --.--")));
        EXPECT_TRUE(text.contains(QStringLiteral("45121.000000 30.00"))) << "logging appends in the file's own form";
    }
}

TEST(ScreenBackup, CancelsChangeNothing)
{
    // The operator can back out at two points. Here it is the first question, asked while a file
    // is being viewed, so the file must stay open and nothing may be noted in the audit.
    BackupRig viewing;
    viewing.rig.files.FileOpen = true;
    viewing.rig.dialogs.queueAnswer(Msg::Cancel);
    viewing.backup.BackupScreenData();
    EXPECT_TRUE(viewing.rig.files.FileOpen);
    EXPECT_TRUE(viewing.rig.audit.entries.isEmpty());

    // The second way out is the save dialog, after the question was answered with Ok. The log that
    // is already running must go on under its own name, so neither filelog nor FileName may change
    // before a path is known.
    BackupRig logging;
    const QString running = logging.rig.path("running.txt");
    logging.rig.dialogs.queueFileName(running);
    ASSERT_TRUE(logging.rig.logs.LogToFile(QString(), QString()));
    logging.rig.dialogs.queueAnswer(Msg::Ok);
    logging.rig.dialogs.queueFileName(QString()); // cancel in the save dialog
    logging.backup.BackupScreenData();
    EXPECT_TRUE(logging.rig.files.filelog);
    EXPECT_EQ(logging.rig.files.FileName, running) << "the running log keeps its path";
}

TEST(HmiConversion, ValuesScaleByTheirColumnPosition)
{
    struct Case {
        const char *field;
        int position;
        const char *logged;
    };
    // The column's position decides the scale. At 9 and 50 the value is multiplied by 100 / 65536,
    // so 32768 gives 50.00; at 30 the factor is half of that, giving 25.00; at 28 the number is
    // kept. True and False become 100 and 0, and other words count as missing.
    const Case cases[] = {
        {"32768", 9, "50.00"},  {"32768", 50, "50.00"}, {"32768", 30, "25.00"}, {"32768", 28, "32768.00"},
        {"True", 3, "100.00"},  {"False", 3, "00.00"},  {"abc", 3, "--.--"},    {"-2.5", 3, "-02.50"},
        // beyond single precision: missing, never an empty field that would shift the columns
        {"1000000000000000000000000000000000000000", 3, "--.--"},
        {"-1000000000000000000000000000000000000000", 30, "--.--"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(HmiLogValue(QString::fromLatin1(c.field), c.position), QString::fromLatin1(c.logged))
            << c.field << " at " << c.position;
}

TEST(HmiConversion, OutputNameAndSavedChoices)
{
    // Everything from ".csv" on is replaced in the file name alone. A folder that has ".csv" in
    // its own name must stay as it is, or the output would land elsewhere.
    EXPECT_EQ(HmiOutputPath("/d/run.csv"), QStringLiteral("/d/run.txt"));
    EXPECT_EQ(HmiOutputPath("/d/run.csv.zip"), QStringLiteral("/d/run.txt"));
    EXPECT_EQ(HmiOutputPath("/d/RUN.CSV"), QStringLiteral("/d/RUN.CSV.txt")) << "no \".csv\": the name keeps itself";
    // Never outside the CSV's own folder.
    EXPECT_EQ(HmiOutputPath("/d/x.csv.d/run.csv"), QStringLiteral("/d/x.csv.d/run.txt"));
    EXPECT_EQ(HmiOutputPath("/d/x.csv/run"), QStringLiteral("/d/x.csv/run.txt"));

    TestEnv env;
    SettingsStore s(env.path("s.ini"));
    EXPECT_EQ(LoadHmiSelection(s)[0], 240) << "defaults while nothing is saved";
    HmiSelection mine{};
    mine[0] = 3;
    mine[11] = 7;
    // Index 11 survives the round trip and 12 does not, so these two values mark where the saved
    // part ends. A 9 read back from 12 would mean that more is stored than intended.
    mine[12] = 9; // not kept
    SaveHmiSelection(s, mine);
    const HmiSelection back = LoadHmiSelection(s);
    EXPECT_EQ(back[0], 3);
    EXPECT_EQ(back[11], 7);
    EXPECT_EQ(back[12], 0);
}

TEST(HmiConversion, TextHasLabelHeaderAndOneLinePerCompleteRow)
{
    // The stamp is quoted because it contains a comma; splitting there would shift every later
    // column by one. The last row has no line end on purpose.
    const QByteArray csv = QByteArrayLiteral("Stamp,A,B,C,D\n"
                                             "\"2023-07-16, 10:00:00\",1,2,3,True\n"
                                             "\"2023-07-16, 10:00:10\",1,x,3,False\n"
                                             "\"2023-07-16, 10:00:20\",1,2,3,4");
    HmiSelection sel{};
    // -1 stands for no choice. The entries from index 2 on keep it and do no harm with a count of
    // 2, while a -1 at index 1 stops the conversion further down.
    sel.fill(-1);
    sel[0] = 2;
    sel[1] = 4;
    QString error;
    const std::optional<QString> text = ConvertHmiText(csv, sel, 2, error);
    ASSERT_TRUE(text) << error.toStdString();
    const QStringList lines = text->split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 10) << "the row after the last line break is not converted";
    // The fraction .41666666667 is ten o'clock, 10 / 24 of a day. The label is written from the
    // first data row.
    EXPECT_EQ(lines[0], FormatLogTime(45123.41666666667) + QStringLiteral(" *2 B: 2"));
    EXPECT_EQ(lines[1], QStringLiteral("3 C: 3"));
    EXPECT_EQ(lines[2], QStringLiteral("4 D: True")) << "label values as read";
    EXPECT_EQ(lines[3], QStringLiteral("*"));
    EXPECT_EQ(lines[5], QStringLiteral("Time          B D"));
    // The time takes 12 characters and a blank, so the values start at 13. Column B gives 02.00,
    // and True in column D gives 100.00.
    EXPECT_EQ(lines[6].mid(13), QStringLiteral("02.00 100.00"));
    // A word in place of a number makes one missing value. The row itself is kept, so no time is
    // lost from the log.
    EXPECT_EQ(lines[7].mid(13), QStringLiteral("--.-- 00.00"));
    EXPECT_EQ(lines[7].left(12), FormatLogTime(45123.41678240741));

    sel[1] = -1;
    EXPECT_FALSE(ConvertHmiText(csv, sel, 2, error)) << "a box without a choice";
    sel[1] = 4;
    // This row has two fields, but the choice asks for columns 2 and 4, so the whole conversion is
    // refused.
    EXPECT_FALSE(ConvertHmiText("Stamp,A\n\"2023-07-16, 10:00:00\",1\n", sel, 2, error)) << "short row";
    EXPECT_FALSE(ConvertHmiText("Stamp,A,B,C,D", sel, 2, error)) << "no data row";
}

TEST(HmiConversion, WindowConvertsOpensAndKeepsTheChoices)
{
    LogRig rig;
    const QString csv = rig.path("plant.csv");
    rig.files.FileName = csv;
    rig.files.HMIConvertPending = true;
    rig.files.setCurrentFile(QByteArrayLiteral("Stamp,A,B,C,D,E,F,G\n\"2023-07-16, 10:00:00\",1,2,3,4,5,6,7\n"));
    QStringList opened, polling;
    RecordingTimer timer1{polling};
    // Closing discards the window (deleteLater), so it lives on the heap.
    auto owned = std::make_unique<HmiConversionWindow>(
        HmiConversionWindow::Parts{rig.files, rig.settings, rig.dialogs, 2, timer1,
                                   [&](const QString &p) { opened << p; }, {}},
        nullptr);
    HmiConversionWindow &w = *owned;
    EXPECT_EQ(w.boxCount(), 6) << "at least six boxes";
    // A saved or default choice beyond the end of the list leaves the box empty, and the operator
    // has to choose before anything is converted.
    EXPECT_EQ(w.box(0)->currentIndex(), -1) << "default 240 lies outside a short list";
    // The conversion shows its bar without running anyone's events.
    bool eventRan = false;
    // A queued call runs only when events are processed. If the flag is still false after the
    // conversion, no event loop ran inside it.
    QMetaObject::invokeMethod(&w, [&eventRan] { eventRan = true; }, Qt::QueuedConnection);
    // Refused because the boxes have no choice yet. Nothing may be opened in that case.
    EXPECT_FALSE(w.ConvertHMIFile());
    EXPECT_FALSE(eventRan) << "the conversion ran the event loop";
    EXPECT_TRUE(opened.isEmpty());
    // The scroll bar sets the number of boxes: its value 7 gives eight of them.
    w.scrollBar()->setValue(7);
    EXPECT_EQ(w.boxCount(), 8);
    for (int i = 0; i < w.boxCount(); ++i)
        w.box(i)->setCurrentIndex(i % 7 + 1);
    // An earlier log of that name is replaced only when the operator says so.
    ASSERT_TRUE(test::writeAll(rig.path("plant.txt"), "earlier log\r\n"));
    rig.dialogs.queueAnswer(Msg::No);
    EXPECT_FALSE(w.ConvertHMIFile());
    // The refusal must leave the earlier log byte for byte as it was, so the question has to come
    // before the file is opened for writing.
    EXPECT_EQ(test::readAll(rig.path("plant.txt")), "earlier log\r\n");
    EXPECT_TRUE(rig.dialogs.messages().back().prompt.startsWith(rig.path("plant.txt") + QStringLiteral(" already exists.")));
    EXPECT_TRUE(opened.isEmpty());
    rig.dialogs.queueAnswer(Msg::Yes);
    ASSERT_TRUE(w.ConvertHMIFile());
    EXPECT_EQ(opened, QStringList{rig.path("plant.txt")});
    // The pending mark is cleared by the conversion that succeeded, so the same file is not
    // offered for conversion again.
    EXPECT_FALSE(rig.files.HMIConvertPending);
    EXPECT_TRUE(QFile::exists(rig.path("plant.txt")));
    EXPECT_EQ(rig.settings.get(QStringLiteral("HMIPVSelect7")), QStringLiteral("1"));
    // One "off" and one "on" in all: the two attempts that returned false did not touch the
    // polling clock.
    EXPECT_EQ(polling, (QStringList{"off", "on"}));
}
