// The program window's logic against the simulated chamber: opening, segment writes with their
// mode switches, the loop, the default program, program files, run, initialise, the monitor
// with hold-for-control and standby, and closing.
#include "hostilefiles.h"
#include "program/programfile.h"
#include "stateaccess.h"
#include "program/programfile.h"
#include "programwindowrig.h"
#include "chamber-sim/fault.h"

#include <gtest/gtest.h>

#include <QFile>
#include <optional>
#include <QFileInfo>

using namespace kv;
using namespace kv::test;

namespace {

// Writes the bytes unchanged: without the Text flag the "\r\n" ends in the program files stay as
// given on every platform, and WriteOnly empties a file that already exists. ASSERT_TRUE leaves
// only this helper, so after a failed open the calling test is marked as failed but still runs on.
// The QFile destructor closes the file, so its content is on disk when the helper returns.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

} // namespace

// Open finds out how many segments the panel has. Counts of 39, 40 and 61 are taken as they are,
// while a panel with 20 is still treated as having 39, so 39 is the lowest count the model gets
// here.
TEST(ProgramOpen, SegmentCountProbe)
{
    struct Case {
        int panelSegments, expected;
    };
    for (const Case c : {Case{40, 40}, Case{61, 61}, Case{20, 39}, Case{39, 39}}) {
        ProgramWindowRig rig(programScenario(c.panelSegments));
        ASSERT_TRUE(rig.ctl->Open()) << c.panelSegments;
        EXPECT_EQ(rig.ctl->model().SegmentCount, c.expected) << c.panelSegments;
        // Segments are numbered from 0, so the last one on a 61-segment panel is 60 and asking for
        // 61 would be a probe too far.
        EXPECT_EQ(rig.channel.count(QStringLiteral("?PR 61")), 0);
        // Opening must leave timer1 enabled and the LongOperation flag cleared. Most tests below
        // check timer1 again after their own operation, on the failing paths too, so a new early
        // return in the controller must not skip that step.
        EXPECT_TRUE(rig.timer1.isEnabled());
        EXPECT_FALSE(rig.state.link.LongOperation);
    }
}

TEST(ProgramOpen, ReadsLoopFirstSegmentAndModel)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    const ProgramModel &m = rig.ctl->model();
    EXPECT_EQ(m.Start, 0);
    EXPECT_EQ(m.From, 7);
    EXPECT_EQ(m.To, 0);
    // The editor starts on segment 0 with its values split over the boxes: a duration of 00:00:05
    // puts "05" in txts, and the change byte appears as two digits in lblPCB.
    EXPECT_EQ(rig.ctl->editor().lblSegment, QStringLiteral("00"));
    EXPECT_EQ(rig.ctl->editor().txts, QStringLiteral("05"));
    EXPECT_EQ(rig.ctl->editor().txtAIRsp, QStringLiteral("25.00"));
    EXPECT_EQ(rig.ctl->editor().lblPCB, QStringLiteral("00"));
    EXPECT_FLOAT_EQ(m.SegDuration[1], 3600.0f);
    // The total is 4 * 5 + 4 * 3600 = 14420 seconds, eight segments' worth, which fits a loop
    // whose Start is 0 and whose From is 7.
    EXPECT_FLOAT_EQ(rig.ctl->TotalSeconds, 4 * 5 + 4 * 3600.0f);
    EXPECT_EQ(rig.ctl->caption(), ProgramCaption);
    EXPECT_TRUE(rig.ctl->LongTimer1().isActive());
}

// A panel whose program mode does not allow programming makes Open return false after a single
// notice. The caller has to look at the result, and timer1 must be enabled on this path as well.
TEST(ProgramOpen, PanelNotProgrammableClosesTheWindow)
{
    sim::Scenario sc = programScenario();
    sc.programMode = QStringLiteral("SS");
    ProgramWindowRig rig(sc);
    EXPECT_FALSE(rig.ctl->Open());
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, NotProgrammableNotice);
    EXPECT_TRUE(rig.timer1.isEnabled());
}

TEST(ProgramWrite, NegativeSetPointAndRefusal)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    // EditSegment is set directly and LoadSegment is not called, so the boxes still hold segment
    // 0's values. The test therefore fills in every part of the command itself, including the
    // change byte in lblPCB.
    rig.ctl->EditSegment = 3;
    EditorState &ed = rig.ctl->editor();
    ed.txtAIRsp = QStringLiteral("-5.00");
    ed.txtRhSp = QStringLiteral("15.00");
    ed.txth = QStringLiteral("00"), ed.txtm = QStringLiteral("10"), ed.txts = QStringLiteral("00");
    ed.lblPCB = QStringLiteral("04");
    rig.ctl->WriteSegment();
    // The minus sign takes one more character, and the blank before the change byte is given up
    // for it: "00:10:0004" is the duration 00:10:00 followed by 04. The command is 28 characters
    // long, just like "=PR 00 25.0 15.0 00:00:05 00".
    EXPECT_EQ(rig.channel.count(QStringLiteral("=PR 03 -05.0 15.0 00:10:0004")), 1);
    EXPECT_EQ(rig.unit.segment(3).air, -5.0);
    EXPECT_TRUE(rig.audit.entries.contains(QStringLiteral("Profile segment 3 updated.")));
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_FLOAT_EQ(rig.ctl->model().AirSP[3], -5.0f); // re-read by the graph

    // Beyond the panel's RH limit: refused and warned, not recorded.
    ed.txtRhSp = QStringLiteral("99.50");
    rig.ctl->WriteSegment();
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt,
              QStringLiteral("The program command for segment 3 has not been accepted.  The set points could be "
                             "beyond\rthe acceptable range."));
    // The one entry is from the accepted write above. A second would mean that the refused write
    // had been recorded too.
    EXPECT_EQ(rig.audit.entries.count(QStringLiteral("Profile segment 3 updated.")), 1);
    EXPECT_TRUE(rig.timer1.isEnabled());

    // An empty set-point box: nothing is sent.
    const int before = rig.channel.sent.size();
    ed.txtAIRsp.clear();
    rig.ctl->WriteSegment();
    EXPECT_EQ(rig.channel.sent.size(), before);
    EXPECT_EQ(rig.dialogs.messages().back().prompt, SetPointsRequired);
}

// A segment whose change byte asks for another control mode than the panel's can only be written
// with the panel switched first. WriteSegment sends the mode command, the segment, and then the
// command that brings the former mode back. In these cases the low digit 5 goes with two
// temperature and 4 with cascade.
TEST(ProgramWrite, ModeSwitchAroundTheWrite)
{
    struct Case {
        const char *name;
        QString panelMode;
        quint8 change;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        {"two temperature segment on a cascade panel", QStringLiteral("RC"), 0x05,
         {QStringLiteral("=TT"), QStringLiteral("=PR 05"), QStringLiteral("=RC")}},
        {"cascade segment on a two temperature panel", QStringLiteral("TT"), 0x04,
         {QStringLiteral("=CS"), QStringLiteral("=PR 05"), QStringLiteral("=TT")}},
    };
    for (const Case &c : cases) {
        sim::Scenario sc = programScenario(40, c.panelMode);
        // The change byte is put together as text: 0x05 gives the digit 5 and so the field "05".
        // QByteArray::number writes decimal, so this works for low digits up to 9; a new case with
        // 0x0A would give the three characters "010".
        sc.segmentLines[5] = QByteArray("25.0 15.0 00:00:05 0") + QByteArray::number(c.change & 0x0F);
        ProgramWindowRig rig(sc);
        ASSERT_TRUE(rig.ctl->Open()) << c.name;
        rig.ctl->EditSegment = 5;
        // LoadSegment brings the panel's line, with its change byte, into the editor. WriteSegment
        // then sends the same values back, and the mode switch follows from that byte.
        rig.ctl->LoadSegment();
        // Taken after the load, so that only the traffic of the write itself is compared.
        const int from = rig.channel.sent.size();
        rig.ctl->WriteSegment();
        // Six characters keep "=PR 05" and drop the set points, while the three-character mode
        // commands stay whole. The comparison is then about the order of the commands and not
        // about their values.
        QStringList heads;
        for (const QString &s : rig.sentMatching({QStringLiteral("=TT"), QStringLiteral("=RC"), QStringLiteral("=CS"),
                                                  QStringLiteral("=PR")},
                                                 from))
            heads << s.left(6);
        EXPECT_EQ(heads, c.expected)
            << c.name;
        // The unit itself is asked, which shows that the restoring command was not merely sent but
        // also took effect.
        EXPECT_EQ(rig.unit.controlMode(), c.panelMode) << c.name;
    }
}

// Leaving a loop box sends the loop line as Start, From, To. On a halted panel "=ST" follows it;
// on a running one it must not, as it would stop the program the operator is running.
TEST(ProgramLoop, StopFollowsTheLoopOnlyWhenHalted)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    rig.ctl->model().Start = 5, rig.ctl->model().From = 2, rig.ctl->model().To = 8;
    int from = rig.channel.sent.size();
    rig.ctl->loopBoxLeft();
    EXPECT_EQ(rig.sentMatching({QStringLiteral("=")}, from), QStringList({QStringLiteral("=LUP 05 02 08"), QStringLiteral("=ST")}));
    EXPECT_TRUE(rig.timer1.isEnabled());

    QString go = QStringLiteral("=GO\r");
    // The run is started over the channel and not by ClickGo, so the controller gets no click that
    // would tell it. It has to learn from the panel that the program is running before it decides
    // about "=ST".
    rig.channel.SendCommand(go);
    // The mark is moved past "=GO", which also begins with "=" and would otherwise turn up in the
    // second list.
    from = rig.channel.sent.size();
    rig.ctl->loopBoxLeft();
    EXPECT_EQ(rig.sentMatching({QStringLiteral("=")}, from), QStringList({QStringLiteral("=LUP 05 02 08")}));
}

// Segment 4 and the loop start out different from the default, so the test can tell a profile that
// was really written from one that was there before. The panel has 39 segments, 00 to 38, and gets
// exactly 39 writes.
TEST(ProgramWrite, DefaultProfileOnA39SegmentPanel)
{
    sim::Scenario sc = programScenario(39);
    sc.loopFrom = 3;
    sc.segmentLines[4] = "30.0 40.0 00:20:00 14";
    ProgramWindowRig rig(sc);
    ASSERT_TRUE(rig.ctl->Open());
    const int from = rig.channel.sent.size();
    rig.ctl->WriteDefaultProfile();
    const QStringList writes = rig.sentMatching({QStringLiteral("=PR")}, from);
    ASSERT_EQ(writes.size(), 39);
    EXPECT_EQ(writes[0], QStringLiteral("=PR 00 25.0 15.0 00:00:05 00"));
    EXPECT_EQ(writes[1], QStringLiteral("=PR 01 25.0 15.0 01:00:00 00"));
    // The panel's loop began with From 3; writing the default profile has to set it back to 00 07
    // 00 as well.
    EXPECT_EQ(rig.sentMatching({QStringLiteral("=LUP")}, from), QStringList({QStringLiteral("=LUP 00 07 00")}));
    EXPECT_TRUE(rig.audit.entries.contains(QStringLiteral("Default profile written to Tavik.")));
    // Segment 4 went in with 20 minutes and change byte 14. Five seconds and a zero change byte
    // show that both fields were replaced.
    EXPECT_EQ(rig.unit.segment(4).seconds, 5);
    EXPECT_EQ(rig.unit.segment(4).change, 0);
    // The count covers the whole traffic since the rig was built, so neither Open nor a second
    // pass of the default profile may initialise the panel.
    EXPECT_EQ(rig.channel.count(QStringLiteral("=IN")), 1);
    EXPECT_TRUE(rig.timer1.isEnabled());
}

// A round trip: the program and the hold settings go to a file, both are then altered, and opening
// the file must bring them back. The holds need the file because the "=PR" line has only set
// points, duration and change byte, with no place for a hold or its tolerance.
TEST(ProgramFiles, SaveThenOpenRestoresPanelAndHolds)
{
    sim::Scenario sc = programScenario(40);
    sc.segmentLines[2] = "30.0 60.0 00:30:00 10";
    sc.segmentLines[3] = "-5.0 20.0 00:10:00 04";
    ProgramWindowRig rig(sc);
    ASSERT_TRUE(rig.ctl->Open());
    ProgramModel &m = rig.ctl->model();
    // Segment 5 uses channel 2 with its own tolerance, while segment 12 keeps the defaults, air
    // and 1.00. Together they cover both channel words and a changed as well as an unchanged
    // tolerance in the file.
    m.HoldForControl[5] = true, m.HoldChannel[5] = true, m.HoldTolerance[5] = 1.5f;
    m.HoldForControl[12] = true;
    const QString path = rig.env.path(QStringLiteral("prog.txt"));
    rig.dialogs.queueFileName(path);
    rig.ctl->SaveProfile();
    const QByteArray saved = readAll(path);
    EXPECT_TRUE(IsOwnerOnly(path));
    // The file begins with the loop as three two-digit numbers without blanks, 07 being From.
    // Segment lines have fixed widths: air takes six characters, " 25.00" or "-05.00", with the
    // sign in the first place, and channel 2 is written as "015.00".
    EXPECT_TRUE(saved.startsWith("070000\r\n00, 25.00,015.00,00:00:05,00\r\n"));
    EXPECT_TRUE(saved.contains("03,-05.00,020.00,00:10:00,04\r\n"));
    // Only segments with a hold get a line in this last section, made up of segment, channel and
    // tolerance.
    EXPECT_TRUE(saved.endsWith("\r\nHold-For-Control Data\r\n05 ch2 01.50\r\n12 air 01.00\r\n"));
    EXPECT_TRUE(rig.audit.entries.contains(QStringLiteral("Profile saved: ") + path));
    EXPECT_EQ(rig.ctl->caption(), ProgramCaption + path);
    EXPECT_TRUE(rig.ctl->LongTimer1().isActive());

    // Another program on the panel, holds cleared; opening the file puts everything back.
    QString w = QStringLiteral("=PR 02 10.0 10.0 00:00:01 00\r");
    // Segment 2 on the panel is overwritten so that the check on it further down can pass only if
    // OpenProfile really writes it again.
    rig.channel.SendCommand(w);
    m.HoldForControl.fill(false);
    m.HoldTolerance.fill(1.0f);
    rig.dialogs.queueFileName(path);
    rig.ctl->OpenProfile();
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_EQ(rig.unit.segmentLine(2), QByteArray("02, 30.00,060.00,00:30:00,10"));
    EXPECT_EQ(rig.unit.segmentLine(3), QByteArray("03,-05.00,020.00,00:10:00,04"));
    EXPECT_TRUE(m.HoldForControl[5]);
    EXPECT_TRUE(m.HoldChannel[5]);
    EXPECT_FLOAT_EQ(m.HoldTolerance[5], 1.5f);
    EXPECT_TRUE(m.HoldForControl[12]);
    EXPECT_FALSE(m.HoldChannel[12]);
    // The model must follow the panel after an open, since the graph and later saves work with the
    // program the window knows.
    EXPECT_FLOAT_EQ(m.AirSP[3], -5.0f);
    EXPECT_TRUE(rig.audit.entries.contains(QStringLiteral("Profile opened: ") + path));
    // Opening a file stops the program before the panel gets a new one, and that stop has its own
    // audit entry.
    EXPECT_TRUE(rig.audit.entries.contains(QStringLiteral("Profile execution stopped.")));
    // The loop comes from the "070000" line of the file: From 07, with Start and To both 00.
    EXPECT_EQ(rig.sentMatching({QStringLiteral("=LUP")}).last(), QStringLiteral("=LUP 00 07 00"));
    EXPECT_TRUE(rig.timer1.isEnabled());
    EXPECT_TRUE(rig.ctl->LongTimer1().isActive());
}

// Saving over an existing file asks first. After No the file dialog comes up again instead of the
// save being dropped, so a second answer has to be queued; the empty name stands for cancelling
// that dialog. LongTimer1 has to be active again even though nothing was saved.
TEST(ProgramFiles, ExistingFileAskedAgainAndNoKeepsIt)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    const QString path = rig.env.path(QStringLiteral("keep.txt"));
    writeFile(path, "old");
    rig.dialogs.queueFileName(path);
    rig.dialogs.queueAnswer(Msg::No);
    rig.dialogs.queueFileName(QString()); // then cancelled
    rig.ctl->SaveProfile();
    EXPECT_EQ(readAll(path), QByteArray("old"));
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, path + QStringLiteral(" already exists.\rWould you like to replace it?"));
    EXPECT_EQ(rig.dialogs.messages()[0].title, QStringLiteral("Save Settings"));
    EXPECT_TRUE(rig.ctl->LongTimer1().isActive());
}

// The file is checked as a whole before the first command goes out. Segment 00 is valid here, yet
// it must not reach the panel, because the line after it is broken.
TEST(ProgramFiles, BrokenFileChangesNothing)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    const QString path = rig.env.path(QStringLiteral("bad.txt"));
    // It is the change byte "1A" that makes the file unreadable. An air value of 99.00 alone
    // passes this check and is left for the panel to refuse, as
    // RefusedWriteIsReportedAndTheOpenGoesOn shows.
    writeFile(path, "070000\r\n00, 25.00,015.00,00:00:05,00\r\n01, 99.00,015.00,00:00:05,1A\r\n");
    const int from = rig.channel.sent.size();
    rig.dialogs.queueFileName(path);
    rig.ctl->OpenProfile();
    EXPECT_TRUE(rig.sentMatching({QStringLiteral("=")}, from).isEmpty());
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, ProfileFileError);
    EXPECT_EQ(rig.dialogs.messages()[0].title, QStringLiteral("Open"));
    EXPECT_TRUE(rig.timer1.isEnabled());
}

// A device, a FIFO, a folder or a file above the cap chosen as a program file is refused with
// the file error, without waiting on it, and nothing is sent to the panel.
TEST(ProgramFiles, FilesThatAreNoProgramFilesAreRefused)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    // The cap is passed on so that the oversized file is built to the controller's own limit and
    // follows it when the constant changes.
    HostileFiles hostile(rig.env.path(QString()), MaxProfileFileBytes);
    for (const HostileFile &h : hostile.files()) {
        SCOPED_TRACE(h.what);
        // One rig serves the whole list of files, so the messages are cleared for the count of one
        // below. Sharing it also shows that a refusal leaves the controller ready for the next
        // open.
        rig.dialogs.clear();
        const int from = rig.channel.sent.size();
        rig.dialogs.queueFileName(h.path);
        rig.ctl->OpenProfile();
        EXPECT_TRUE(rig.sentMatching({QStringLiteral("=")}, from).isEmpty());
        ASSERT_EQ(rig.dialogs.messages().size(), 1u);
        EXPECT_EQ(rig.dialogs.messages()[0].prompt, ProfileFileError);
        EXPECT_TRUE(rig.timer1.isEnabled());
    }
    EXPECT_FALSE(hostile.fifoWaitedOn());
}

// A set point outside the range of the segment's mode is noticed before the segment is sent. The
// question then decides: OK leaves out segment 4 and goes on with 5, Cancel ends the open there.
// Both ways have to leave the two timers running.
TEST(ProgramFiles, OutOfRangeSegmentIsSkippedOrAborts)
{
    for (const int answer : {int(Msg::Ok), int(Msg::Cancel)}) {
        ProgramWindowRig rig;
        ASSERT_TRUE(rig.ctl->Open());
        const QString path = rig.env.path(QStringLiteral("range.txt"));
        writeFile(path, "070000\r\n03, 30.00,020.00,00:00:05,00\r\n04, 30.00,099.00,00:00:05,00\r\n"
                        "05, 31.00,020.00,00:00:05,00\r\n");
        rig.dialogs.queueFileName(path);
        rig.dialogs.queueAnswer(answer);
        rig.ctl->OpenProfile();
        ASSERT_EQ(rig.dialogs.messages().size(), 1u);
        EXPECT_EQ(rig.dialogs.messages()[0].prompt,
                  QStringLiteral("Segment 4 settings contain set point out of range for selected mode"));
        EXPECT_EQ(rig.channel.count(QStringLiteral("=PR 04")), 0);
        // Segment 5 is valid, so whether it was sent tells the two answers apart.
        EXPECT_EQ(rig.channel.count(QStringLiteral("=PR 05")), answer == Msg::Ok ? 1 : 0);
        EXPECT_TRUE(rig.timer1.isEnabled());
        EXPECT_TRUE(rig.ctl->LongTimer1().isActive());
    }
}

// Return on the question takes its default, OK: the segment is skipped and the open goes on to the
// end, leaving no half-written program.
TEST(ProgramFiles, ReturnOnAnOutOfRangeSegmentSkipsItAndGoesOn)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    const QString path = rig.env.path(QStringLiteral("range.txt"));
    writeFile(path, "070000\r\n00, 30.00,020.00,00:00:05,00\r\n01, 30.00,099.00,00:00:05,00\r\n"
                    "02, 31.00,020.00,00:00:05,00\r\n");
    rig.dialogs.queueFileName(path);
    // Return is queued in place of a button, so the outcome depends on the default button that the
    // controller gives the question. Were Cancel the default, segment 02 would not be written.
    rig.dialogs.queueReturn();
    rig.ctl->OpenProfile();
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt,
              QStringLiteral("Segment 1 settings contain set point out of range for selected mode"));
    EXPECT_EQ(rig.channel.count(QStringLiteral("=PR 00")), 1);
    EXPECT_EQ(rig.channel.count(QStringLiteral("=PR 01")), 0);
    EXPECT_EQ(rig.channel.count(QStringLiteral("=PR 02")), 1) << "the open stopped at the question";
    EXPECT_TRUE(rig.timer1.isEnabled());
}

// Opening a file switches the mode only where a segment asks for it. Segment 00 has change byte 00
// and goes out as the panel stands; 01 has 05 and gets "=TT" first; 02 has 00 and stays in that
// mode; 03 has 04 and gets "=RC" first. The closing "=RC" restores the starting mode and is sent
// although the panel is already back in it.
TEST(ProgramFiles, TwoTemperatureSegmentSwitchesAndRestores)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    const QString path = rig.env.path(QStringLiteral("tt.txt"));
    writeFile(path, "070000\r\n00, 25.00,015.00,00:00:05,00\r\n01, 25.00,040.00,00:00:05,05\r\n"
                    "02, 25.00,041.00,00:00:05,00\r\n03, 25.00,050.00,00:00:05,04\r\n");
    rig.dialogs.queueFileName(path);
    const int from = rig.channel.sent.size();
    rig.ctl->OpenProfile();
    EXPECT_TRUE(rig.dialogs.messages().empty());
    EXPECT_EQ(rig.sentMatching({QStringLiteral("=TT"), QStringLiteral("=RC"), QStringLiteral("=PR")}, from),
              QStringList({QStringLiteral("=PR 00 25.0 15.0 00:00:05 00"), QStringLiteral("=TT"),
                           QStringLiteral("=PR 01 25.0 40.0 00:00:05 05"), QStringLiteral("=PR 02 25.0 41.0 00:00:05 00"),
                           QStringLiteral("=RC"), QStringLiteral("=PR 03 25.0 50.0 00:00:05 04"),
                           QStringLiteral("=RC")}));
    // The shared state has to agree with the panel after the switches, because other parts of the
    // program read the mode from there.
    EXPECT_EQ(rig.state.unit.ControlMode, RhCascadeName);
    EXPECT_DOUBLE_EQ(rig.unit.segment(1).ch2, 40.0);
}

TEST(ProgramRun, ToggleInitialiseAndNavigate)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    // ClickGo is a toggle: it starts a halted program and halts a running one, and the button text
    // names what the next click will do. A halt by click also stops LongTimer1, unlike the halt
    // made by a hold, which still needs the monitor.
    rig.ctl->ClickGo();
    EXPECT_TRUE(rig.unit.programRunning());
    EXPECT_TRUE(rig.ctl->RunState);
    EXPECT_EQ(rig.ctl->monitor().cmdgo, QStringLiteral("Halt"));
    EXPECT_TRUE(rig.audit.entries.contains(QStringLiteral("Profile execution started.")));
    rig.ctl->ClickGo();
    EXPECT_FALSE(rig.unit.programRunning());
    EXPECT_EQ(rig.ctl->monitor().cmdgo, QStringLiteral("Run"));
    EXPECT_FALSE(rig.ctl->LongTimer1().isActive());

    // Only the model's Start is changed and no loop box is left, so the panel is not told. Editor
    // and panel therefore end up on different segments after the initialise, 2 and 0.
    rig.ctl->model().Start = 2;
    rig.ctl->InitializeProfile();
    EXPECT_EQ(rig.unit.currentSegment(), 0); // the panel's own Start is still 0
    EXPECT_FALSE(rig.unit.programRunning());
    EXPECT_EQ(rig.ctl->EditSegment, 2); // the editor shows the Start box's segment
    EXPECT_TRUE(rig.audit.entries.contains(QStringLiteral("Profile initialized.")));
    EXPECT_TRUE(rig.timer1.isEnabled());

    // Next wraps, Shift+Next asks and moves the panel, not the editor.
    rig.ctl->EditSegment = rig.ctl->model().SegmentCount - 1;
    rig.ctl->MoveEditor(true, false);
    EXPECT_EQ(rig.ctl->EditSegment, 0);
    rig.ctl->MoveEditor(false, false);
    EXPECT_EQ(rig.ctl->EditSegment, 39);
    rig.dialogs.queueAnswer(Msg::Cancel);
    rig.ctl->MoveEditor(true, true);
    EXPECT_EQ(rig.channel.count(QStringLiteral("=NS")), 0);
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.ctl->MoveEditor(true, true);
    EXPECT_EQ(rig.channel.count(QStringLiteral("=NS")), 1);
    // The panel stood at segment 0 after the initialise, so one accepted "=NS" takes it to 1.
    EXPECT_EQ(rig.unit.currentSegment(), 1);
    EXPECT_EQ(rig.ctl->EditSegment, 39);
}

// Hold, channel and tolerance belong to the segment on show and not to the editor. Moving to the
// next segment has to show that segment's own settings, and moving back has to bring the first
// ones up again.
TEST(ProgramEditorState, HoldSettingsStayWithTheirSegment)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    rig.ctl->clickHold(true);
    rig.ctl->clickChannel(true);
    rig.ctl->editor().txtTolerance = QStringLiteral("2.5");
    // Leaving the box turns the text into a number and shows it with two decimals, so 2.5 becomes
    // "2.50". Text that is no number is replaced by the segment's present tolerance.
    rig.ctl->toleranceLeft();
    EXPECT_EQ(rig.ctl->editor().txtTolerance, QStringLiteral("2.50"));
    rig.ctl->MoveEditor(true, false);
    EXPECT_FALSE(rig.ctl->editor().chkHold);
    EXPECT_EQ(rig.ctl->editor().txtTolerance, QStringLiteral("1.00"));
    rig.ctl->editor().txtTolerance = QStringLiteral("abc"); // keeps the segment's tolerance
    rig.ctl->toleranceLeft();
    EXPECT_EQ(rig.ctl->editor().txtTolerance, QStringLiteral("1.00"));
    rig.ctl->MoveEditor(false, false);
    EXPECT_TRUE(rig.ctl->editor().chkHold);
    EXPECT_TRUE(rig.ctl->editor().holdCh2);
    EXPECT_EQ(rig.ctl->editor().txtTolerance, QStringLiteral("2.50"));

    // The change byte 14 shows output 1 and To Rh Cascade.
    sim::Scenario sc = programScenario();
    // The digits of the change byte are read separately: in 14 the 1 is output 1, and the 4 is the
    // mode change that the editor shows as option 1.
    sc.segmentLines[1] = "25.0 15.0 00:00:05 14";
    ProgramWindowRig rig2(sc);
    ASSERT_TRUE(rig2.ctl->Open());
    rig2.ctl->MoveEditor(true, false);
    EXPECT_EQ(rig2.ctl->editor().chkOut, (std::array<bool, 3>{true, false, false}));
    EXPECT_EQ(rig2.ctl->editor().optModeChange, 1);
    EXPECT_EQ(rig2.ctl->editor().lblPCB, QStringLiteral("14"));
    // The output at index 2 counts 4 in the first digit. With output 1 still on, that digit
    // becomes 1 + 4 = 5 while the mode digit stays 4, giving "54".
    rig2.ctl->editor().chkOut[2] = true;
    rig2.ctl->clickOutput();
    EXPECT_EQ(rig2.ctl->editor().lblPCB, QStringLiteral("54"));
}

// A hold begins when the program enters a segment marked for it while the measured value is
// outside the tolerance. The monitor halts the panel, keeps watching, and starts the program again
// once the value is close enough. One note is made at each end.
TEST(ProgramMonitor, HoldForControlHaltsAndReleasesWithNotes)
{
    sim::Scenario sc = programScenario();
    ProgramWindowRig rig(sc);
    ASSERT_TRUE(rig.ctl->Open());
    rig.ctl->model().HoldForControl[1] = true;
    rig.ctl->ClickGo();
    // The set point is 25.00 and the tolerance 1.00. At 23.40 the difference is 1.60, so the hold
    // starts.
    writableValues(rig.state).PVValue[0] = QStringLiteral("23.40");
    rig.ctl->MonitorProgram(); // still in segment 0
    EXPECT_FALSE(rig.ctl->Holding);
    // Six seconds take the simulated program past the 5 seconds of segment 0 and into segment 1,
    // with no real waiting.
    rig.clock.advanceSeconds(6); // segment 0 lasts 5 s
    rig.ctl->MonitorProgram();
    EXPECT_EQ(rig.ctl->Cur_Seg, 1);
    EXPECT_TRUE(rig.ctl->Holding);
    EXPECT_FALSE(rig.unit.programRunning());
    // The program is halted, but LongTimer1 must keep running: without further ticks nobody would
    // see the tolerance being reached, and the program would stay halted.
    EXPECT_TRUE(rig.ctl->LongTimer1().isActive());
    ASSERT_EQ(rig.notes.size(), 1);
    EXPECT_EQ(rig.notes[0], HoldNoteText(false, false, 23.4f, 25.0f, 1.0f, 1));
    EXPECT_EQ(rig.ctl->monitor().lampBack, 0x80FFu);

    rig.ctl->MonitorProgram(); // same segment: no second entry, still out of tolerance
    EXPECT_EQ(rig.notes.size(), 1);
    // The lamp has another colour than on the tick before, while hold and note count stay as they
    // were; it changes from tick to tick during a hold.
    EXPECT_EQ(rig.ctl->monitor().lampBack, 0xC0u);
    // At 24.01 the difference is 0.99, just inside the tolerance of 1.00, so this tick releases
    // the hold.
    writableValues(rig.state).PVValue[0] = QStringLiteral("24.01");
    rig.ctl->MonitorProgram();
    EXPECT_FALSE(rig.ctl->Holding);
    EXPECT_TRUE(rig.unit.programRunning());
    ASSERT_EQ(rig.notes.size(), 2);
    EXPECT_TRUE(rig.notes[1].startsWith(QStringLiteral("Control tolerance acheived: ")));
}

// A hold whose halt the panel did not take is not held: no note, nothing recorded, and reaching
// the tolerance later does not halt the program that kept running.
TEST(ProgramMonitor, AHaltThePanelDidNotTakeIsNoHold)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    rig.ctl->model().HoldForControl[1] = true;
    rig.ctl->ClickGo();
    writableValues(rig.state).PVValue[0] = QStringLiteral("23.40");
    rig.ctl->MonitorProgram();
    // Cleared after the start, so that the search for "stopped" further down sees only what the
    // failed halt has left behind.
    rig.audit.entries.clear();
    // Only "=ST" is silenced. The tick can still read the panel's status, so it sees segment 1
    // begin and tries to hold there.
    rig.unit.addFault(sim::Fault::parse(QStringLiteral("silence count=1 =ST")).fault);
    rig.clock.advanceSeconds(6);
    rig.ctl->MonitorProgram();
    EXPECT_EQ(rig.ctl->Cur_Seg, 1);
    EXPECT_FALSE(rig.ctl->Holding);
    EXPECT_TRUE(rig.unit.programRunning());
    EXPECT_TRUE(rig.notes.isEmpty());
    EXPECT_TRUE(rig.audit.entries.filter(QStringLiteral("stopped")).isEmpty());
    EXPECT_EQ(rig.dialogs.countMessages(WriteNotConfirmedNotice), 1);

    writableValues(rig.state).PVValue[0] = QStringLiteral("24.01");
    // The unanswered "=ST" is already in the transcript. Clearing it makes the count below speak
    // for the last tick alone.
    rig.unit.clearTranscript();
    rig.ctl->MonitorProgram();
    EXPECT_EQ(rig.unit.countReceived("=ST"), 0);
    EXPECT_TRUE(rig.unit.programRunning());
}

TEST(ProgramMonitor, ReadOutsAndSkippedTurns)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    // The temperature read-outs have to follow the display unit, while channel 2 stays in percent.
    rig.fahrenheit = true;
    rig.ctl->MonitorProgram();
    EXPECT_EQ(rig.ctl->monitor().lblCurSeg, QStringLiteral("00"));
    EXPECT_EQ(rig.ctl->monitor().lblCurTime, QStringLiteral("00:00:05"));
    EXPECT_TRUE(rig.ctl->monitor().lblCurASP.endsWith(QStringLiteral(" F")));
    EXPECT_TRUE(rig.ctl->monitor().lblCurCH2SP.endsWith(QStringLiteral(" %")));
    EXPECT_EQ(rig.ctl->monitor().lblCTunit, QStringLiteral("F"));
    EXPECT_TRUE(rig.ctl->monitor().scrollVisible);
    // The marker's place follows from the time left. The program is not running, so all 5 seconds
    // of segment 0 remain and the marker stands at its start.
    EXPECT_NEAR(rig.ctl->monitor().scrollX, 0.0, 1e-3); // all of segment 0 left

    // While the polling cycle talks, the tick stops before "?SY".
    rig.talking = true;
    const int sy = rig.channel.count(QStringLiteral("?SY"));
    rig.ctl->MonitorProgram();
    EXPECT_EQ(rig.channel.count(QStringLiteral("?SY")), sy);

    // Without "?CM" support the read-outs show missing values.
    rig.talking = false;
    // The talking flag is taken back first, otherwise the tick would end early and the read-outs
    // would not be touched.
    test::writableUnit(rig.state).CMSupport = false;
    rig.ctl->MonitorProgram();
    EXPECT_EQ(rig.ctl->monitor().lblCurSeg, QStringLiteral("--.--"));
}

// A segment marked for standby acts as soon as the monitor sees it, here on the first tick, as the
// mark is on segment 0. Unit and program are stopped separately and both are checked. No run is
// left to follow, so LongTimer1 stops as well.
TEST(ProgramMonitor, StandbySegmentPutsTheUnitInStandbyAndHalts)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    rig.ctl->model().GoToStandby[0] = true;
    rig.ctl->ClickGo();
    ASSERT_TRUE(rig.unit.running());
    rig.ctl->MonitorProgram();
    EXPECT_FALSE(rig.unit.running());
    EXPECT_FALSE(rig.unit.programRunning());
    EXPECT_FALSE(rig.ctl->LongTimer1().isActive());
}

// Closing has two steps: QueryUnload writes back the limits and may ask, and Unload ends the
// window's work after a true result. With no limits read and no hold set, QueryUnload is silent.
TEST(ProgramClose, LimitsWrittenBackAndQuestion)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    EXPECT_TRUE(rig.ctl->QueryUnload()); // no limits read, no hold: nothing asked or written
    EXPECT_EQ(rig.channel.count(QStringLiteral("=MM")), 0);
    EXPECT_TRUE(rig.dialogs.messages().empty());

    rig.ctl->ReadSetPointLimits();
    // Limits travel as hexadecimal words in hundredths: 98.0 is 9800 or 2648, and 5.0 is 500 or
    // 01F4. Both words appear in the "=MM" commands expected below.
    EXPECT_FLOAT_EQ(rig.ctl->model().M_RHSP, 98.0f);
    EXPECT_FLOAT_EQ(rig.ctl->model().N_WSP, 5.0f);
    rig.ctl->model().HoldForControl[2] = true;
    rig.dialogs.queueAnswer(Msg::No);
    // The hold set on segment 2 is what brings up the question. No keeps the window open, but the
    // four limit words have gone out by then.
    EXPECT_FALSE(rig.ctl->QueryUnload());
    EXPECT_EQ(rig.sentMatching({QStringLiteral("=MM")}),
              QStringList({QStringLiteral("=MM B69E 251C"), QStringLiteral("=MM B6A0 01F4"),
                           QStringLiteral("=MM B6A2 2648"), QStringLiteral("=MM B6A4 03E8")}));
    EXPECT_EQ(rig.dialogs.messages().back().prompt, CloseQuestion);
    rig.dialogs.queueAnswer(Msg::Yes);
    EXPECT_TRUE(rig.ctl->QueryUnload());
    // Unload raises the closing flag and stops LongTimer1, so no further monitor tick comes from a
    // window that is going away.
    rig.ctl->Unload();
    EXPECT_TRUE(rig.closingFlag);
    EXPECT_FALSE(rig.ctl->LongTimer1().isActive());
}

// A redraw that gets no answer must not leave the old curve standing as if it were current. The
// drawing is marked as not drawn, and its axes are still produced so that the graph is not blank.
TEST(ProgramGraphPass, UnansweredPanelLeavesAxesOnly)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    ASSERT_TRUE(rig.ctl->drawing().drawn);
    rig.unit.setAnswering(false);
    rig.ctl->DrawProfile(0);
    EXPECT_FALSE(rig.ctl->drawing().drawn);
    EXPECT_FALSE(rig.ctl->drawing().axisLines.empty());
    // The six tries are all for segment 00. The pass gives up at the first segment that does not
    // answer, which keeps a dead link from costing six tries for every segment.
    EXPECT_EQ(rig.channel.count(QStringLiteral("?PR 00")), 2 + 6); // open, load, then six tries
    EXPECT_TRUE(rig.timer1.isEnabled());
}

TEST(ProgramGraphPass, DisplayScaleAndSegmentPick)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    // The first two boxes are the upper and lower end of the left axis. A lower end of 0.4 comes
    // out as 0, so the ends are kept as whole numbers.
    rig.ctl->ApplyDisplayScale({QStringLiteral("50"), QStringLiteral("0.4"), QStringLiteral("100"), QStringLiteral("0")});
    EXPECT_FLOAT_EQ(rig.ctl->scales().LeftUpper, 50);
    EXPECT_FLOAT_EQ(rig.ctl->scales().LeftLower, 0);
    // The boxes are taken one after the other, and the "x" ends the work at the second one. The
    // lower end keeps its former value, while the upper one has already changed.
    rig.ctl->ApplyDisplayScale({QStringLiteral("60"), QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("2")});
    EXPECT_FLOAT_EQ(rig.ctl->scales().LeftUpper, 60); // taken before the failing box
    EXPECT_FLOAT_EQ(rig.ctl->scales().LeftLower, 0);
    EXPECT_EQ(rig.dialogs.messages().back().prompt, QStringLiteral("Invalid Entry"));
    rig.ctl->ApplyDisplayScale({QStringLiteral("60"), QStringLiteral("60"), QStringLiteral("1"), QStringLiteral("2")});
    EXPECT_FLOAT_EQ(rig.ctl->scales().LeftLower, 0); // equal ends are refused

    // The boundary between two labels selects the left one.
    const ProfileLabel l1 = rig.ctl->drawing().segLabels[1];
    // The position is the right edge of label 1, its left plus its width, where the next label
    // starts. A strict comparison in the controller would pick segment 2 here.
    rig.ctl->SelectSegmentAt(l1.left + l1.width);
    EXPECT_EQ(rig.ctl->EditSegment, 1);
    rig.ctl->SelectSegmentAt(103);
    EXPECT_EQ(rig.ctl->EditSegment, 1);
}

// The segments are read before the file is created, so a panel that falls silent leaves no partial
// program on disk.
TEST(ProgramFiles, SaveWritesNothingWhenASegmentNeverAnswers)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    const QString path = rig.env.path(QStringLiteral("silent.txt"));
    rig.unit.setAnswering(false);
    rig.dialogs.queueFileName(path);
    rig.ctl->SaveProfile();
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(rig.audit.entries.filter(QStringLiteral("Profile saved")).isEmpty()); // no file, no record
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_TRUE(rig.dialogs.messages()[0].prompt.startsWith(QStringLiteral("Segment 0 could not be read")));
    EXPECT_TRUE(rig.timer1.isEnabled());
    EXPECT_TRUE(rig.ctl->LongTimer1().isActive());
    // The busy mark has to be taken back on the failing path too, otherwise the window would still
    // count as working after the save has ended.
    EXPECT_FALSE(rig.ctl->busy());
}

TEST(ProgramFiles, RefusedWriteIsReportedAndTheOpenGoesOn)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    const QString path = rig.env.path(QStringLiteral("refused.txt"));
    // An air set point above the panel's own limit (95): the panel refuses the write.
    writeFile(path, "070000\r\n01, 99.00,020.00,00:00:05,00\r\n02, 30.00,020.00,00:00:05,00\r\n");
    rig.dialogs.queueFileName(path);
    rig.dialogs.queueAnswer(Msg::Ok);
    rig.ctl->OpenProfile();
    // This text is shorter than the one WriteSegment gives for a refused segment, as it lacks the
    // sentence about the set points. The two have to be kept apart when either is changed.
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, QStringLiteral("The program command for segment 1 has not been accepted."));
    EXPECT_GT(rig.channel.count(QStringLiteral("=PR 01")), 1); // sent again for up to 2 s
    EXPECT_EQ(rig.channel.count(QStringLiteral("=PR 02")), 1);
    // 25.0 is what Open read from the panel. The model takes a segment's values only after the
    // panel has accepted them, so the refused 99.00 does not show up in it.
    EXPECT_FLOAT_EQ(rig.ctl->model().AirSP[1], 25.0f); // not stored
    EXPECT_FLOAT_EQ(rig.ctl->model().AirSP[2], 30.0f);
}

// While the operator types, a segment change must not pull the editor away. The monitor still
// records the new segment in Cur_Seg, but leaves out the "?CM" query and the start of the hold
// that belong to the change.
TEST(ProgramMonitor, TypingKeepsTheEditorAndSkipsTheHoldEntry)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    rig.ctl->model().HoldForControl[1] = true;
    rig.ctl->ClickGo();
    rig.ctl->MonitorProgram();
    // Counted after one normal tick, so the comparisons below show whether the later ticks asked
    // again.
    const int cm = rig.channel.count(QStringLiteral("?CM"));
    rig.ctl->EditingSegment = true;
    rig.clock.advanceSeconds(6);
    rig.ctl->MonitorProgram();
    EXPECT_EQ(rig.ctl->Cur_Seg, 1);
    EXPECT_EQ(rig.ctl->EditSegment, 0);
    EXPECT_EQ(rig.channel.count(QStringLiteral("?CM")), cm);
    EXPECT_FALSE(rig.ctl->Holding);
    rig.ctl->EditingSegment = false;
    // The start of a hold hangs on Cur_Seg changing. It became 1 on the tick before, so with
    // typing over there is no change left that could start the hold.
    rig.ctl->MonitorProgram(); // no change seen any more: the entry stays skipped
    EXPECT_FALSE(rig.ctl->Holding);
    EXPECT_EQ(rig.channel.count(QStringLiteral("?CM")), cm);

    // Ctrl+B stops the monitor and starts it again; stopped, the lamp shows its back colour.
    ASSERT_TRUE(rig.ctl->LongTimer1().isActive());
    rig.ctl->toggleMonitor();
    EXPECT_FALSE(rig.ctl->LongTimer1().isActive());
    EXPECT_EQ(rig.ctl->monitor().lampBack, 0xC0u);
    rig.ctl->toggleMonitor();
    EXPECT_TRUE(rig.ctl->LongTimer1().isActive());
}

// Each program command a click sends, with the unit silent on it and with the link busy at that
// moment: nothing is recorded that the unit did not take, the operator is told, and the window
// goes on showing what the unit does.
TEST(ProgramRun, ClicksAreRecordedOnlyWhenTheUnitTookThem)
{
    // One row for each click: command is the start of what the unit should receive, entry the
    // audit text that may appear only on success, and startRunning says whether the program has to
    // be running first, which Halt needs because it shares ClickGo with Run.
    struct Action {
        const char *name;
        QString command, entry;
        bool startRunning;
        std::function<void(ProgramWindowRig &)> click;
    };
    const Action actions[] = {
        {"Run", QStringLiteral("=GO"), QStringLiteral("Profile execution started."), false,
         [](ProgramWindowRig &r) { r.ctl->ClickGo(); }},
        {"Halt", QStringLiteral("=ST"), QStringLiteral("Profile execution stopped."), true,
         [](ProgramWindowRig &r) { r.ctl->ClickGo(); }},
        {"Initialize", QStringLiteral("=IN"), QStringLiteral("Profile initialized."), false,
         [](ProgramWindowRig &r) { r.ctl->InitializeProfile(); }},
        {"Set", QStringLiteral("=PR 03"), QStringLiteral("Profile segment 3 updated."), false,
         [](ProgramWindowRig &r) {
             r.ctl->EditSegment = 3;
             // The load fills the other boxes with segment 3's values, so the command is complete
             // and only the air set point is new.
             r.ctl->LoadSegment();
             r.ctl->editor().txtAIRsp = QStringLiteral("31.00");
             r.ctl->WriteSegment();
         }},
    };
    // Silent lets the command reach the unit but gets no answer. Busy stops it at the channel, and
    // ReadOnly stops it in the command routine. This local name does not clash with the
    // simulator's type, which is written as sim::Fault.
    enum Fault { None, Silent, Busy, ReadOnly };
    for (const Action &a : actions) {
        for (Fault f : {None, Silent, Busy, ReadOnly}) {
            SCOPED_TRACE(std::string(a.name) + (f == None     ? " confirmed"
                                                : f == Silent ? " unit silent"
                                                : f == Busy   ? " link busy"
                                                              : " read-only mode"));
            ProgramWindowRig rig;
            ASSERT_TRUE(rig.ctl->Open());
            if (a.startRunning) {
                rig.ctl->ClickGo();
                ASSERT_TRUE(rig.unit.programRunning());
            }
            // Opening and the preparing start leave their own traces. They are cleared so that the
            // counts below belong to the one click under test.
            rig.audit.entries.clear();
            rig.dialogs.clear();
            rig.unit.clearTranscript();
            if (f == Silent)
                rig.unit.addFault(sim::Fault::parse(QStringLiteral("silence ") + a.command + QLatin1Char('*')).fault);
            // The lambda holds a reference to the row, which is fine here because the table
            // outlives the rig of each round.
            if (f == Busy)
                rig.channel.refuse = [&a](const QString &c) { return c.startsWith(a.command); };
            test::writableLink(rig.state).ReadOnlyMode = f == ReadOnly;
            const bool wasRunning = rig.unit.programRunning();
            a.click(rig);

            // Both sides are truth values: the unit gets the command in the confirmed and the
            // silent round, and not in the busy or read-only one.
            EXPECT_EQ(rig.unit.countReceived(a.command.toLatin1() + '*') > 0, f == None || f == Silent);
            EXPECT_EQ(rig.audit.entries.count(a.entry), f == None ? 1 : 0) << rig.audit.entries.join(QLatin1Char('|')).toStdString();
            // Read-only mode has its own message from the command routine, not one of the window's.
            EXPECT_EQ(rig.dialogs.messages().empty(), f == None || f == ReadOnly);
            // Only the failing rounds are compared with the state before the click, since a
            // confirmed Run or Halt changes it on purpose.
            if (f != None) {
                // The window still follows the unit: a run it did not stop is still watched.
                EXPECT_EQ(rig.unit.programRunning(), wasRunning);
                EXPECT_EQ(rig.ctl->RunState, wasRunning);
                if (wasRunning) {
                    EXPECT_TRUE(rig.ctl->LongTimer1().isActive());
                }
            }
            EXPECT_TRUE(rig.timer1.isEnabled());
        }
    }
}

// Next and Prev with the unit silent on the segment read: the editor shows no values under the
// new number, so Set cannot write the old segment's values there.
TEST(ProgramRun, AnUnreadSegmentShowsNoValues)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    rig.ctl->EditSegment = 0;
    rig.ctl->LoadSegment();
    // The boxes must hold values first; otherwise finding them empty after the move would prove
    // nothing.
    ASSERT_FALSE(rig.ctl->editor().txtAIRsp.isEmpty());
    rig.unit.addFault(sim::Fault::parse(QStringLiteral("silence ?PR 01")).fault);
    rig.ctl->MoveEditor(true, false);
    EXPECT_EQ(rig.ctl->editor().lblSegment, QStringLiteral("01"));
    EXPECT_TRUE(rig.ctl->editor().txtAIRsp.isEmpty());
    rig.unit.clearTranscript();
    // The empty set-point box stops the write, as in NegativeSetPointAndRefusal. The label already
    // shows 01, so without that check segment 0's values would go to segment 1.
    rig.ctl->WriteSegment();
    EXPECT_EQ(rig.unit.countReceived("=PR*"), 0);
    EXPECT_TRUE(rig.audit.entries.filter(QStringLiteral("updated")).isEmpty());
}

// A file with a duration no segment may have is refused before anything reaches the panel.
TEST(ProgramFiles, ValuesOutOfRangeAreRefusedBeforeAnythingIsSent)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    const QString path = rig.env.path(QStringLiteral("bad-time.txt"));
    // The set points and the change byte are valid, so the duration 99:99:99 is the only reason
    // left for the refusal.
    writeFile(path, "070000\r\n00, 25.00,015.00,99:99:99,00\r\n");
    rig.unit.clearTranscript();
    rig.dialogs.queueFileName(path);
    rig.ctl->OpenProfile();
    EXPECT_EQ(rig.unit.countReceived("=*"), 0);
    ASSERT_EQ(rig.dialogs.messages().size(), 1u);
    EXPECT_EQ(rig.dialogs.messages()[0].prompt, ProfileFileError);
}

// The program window's other writes, each with the unit silent on one command it sends and with
// the link busy at that moment: nothing after the failed step goes out, nothing is recorded,
// and the operator is told once.
TEST(ProgramWrites, EachStepIsConfirmedBeforeTheNext)
{
    struct Case {
        const char *name;
        QString fault;            // the command the unit is silent on (or refused by the busy link)
        bool busy;
        std::function<void(ProgramWindowRig &)> act;
        // An unset list means that the writes are not compared. This is used where the loop line
        // fails after a full profile, whose long list of segment writes would add nothing here.
        std::optional<QStringList> expectedWrites; // every "=" command that reaches the unit
        QString absentEntry;                       // an audit entry that must not appear
    };
    const auto loop = [](ProgramWindowRig &r) {
        r.ctl->model().Start = 5, r.ctl->model().From = 2, r.ctl->model().To = 8;
        r.ctl->loopBoxLeft();
    };
    // Reading comes first because QueryUnload writes back only limits that have been read. Both
    // records are then cleared so that the expected list starts at the first "=MM". The result
    // stays true with a failed write, so a dead link does not keep the window from closing.
    const auto limits = [](ProgramWindowRig &r) {
        r.ctl->ReadSetPointLimits();
        r.unit.clearTranscript();
        r.channel.sent.clear();
        EXPECT_TRUE(r.ctl->QueryUnload());
    };
    const auto defaults = [](ProgramWindowRig &r) { r.ctl->WriteDefaultProfile(); };
    const auto shiftNext = [](ProgramWindowRig &r) {
        // The answer is queued before the move because Shift+Next asks at once. This question is
        // the extra message that the count at the end leaves out.
        r.dialogs.queueAnswer(Msg::Ok);
        r.ctl->MoveEditor(true, true);
    };
    // Each list ends at the failing step: with the second limit word silent, the third and fourth
    // are missing, and with "=PR 02" silent no "=PR 03" follows. Each silent command stands in its
    // list once, so these writes are not repeated, unlike the segments that OpenProfile sends.
    const Case cases[] = {
        {"loop, status unread", QStringLiteral("?SY"), false, loop, QStringList(), {}},
        {"loop line silent", QStringLiteral("=LUP*"), false, loop, QStringList{QStringLiteral("=LUP 05 02 08")}, {}},
        {"loop line, link busy", QStringLiteral("=LUP*"), true, loop, QStringList(), {}},
        {"halt after the loop silent", QStringLiteral("=ST"), false, loop,
         QStringList{QStringLiteral("=LUP 05 02 08"), QStringLiteral("=ST")}, {}},
        {"limit word silent", QStringLiteral("=MM B6A0*"), false, limits,
         QStringList{QStringLiteral("=MM B69E 251C"), QStringLiteral("=MM B6A0 01F4")}, {}},
        {"limit word, link busy", QStringLiteral("=MM B69E*"), true, limits, QStringList(), {}},
        {"default profile, a segment silent", QStringLiteral("=PR 02*"), false, defaults,
         QStringList{QStringLiteral("=IN"), QStringLiteral("=PR 00 25.0 15.0 00:00:05 00"),
          QStringLiteral("=PR 01 25.0 15.0 01:00:00 00"), QStringLiteral("=PR 02 25.0 15.0 00:00:05 00")},
         QStringLiteral("Default profile written to Tavik.")},
        {"default profile, initialise busy", QStringLiteral("=IN"), true, defaults, QStringList(),
         QStringLiteral("Default profile written to Tavik.")},
        {"default profile, loop silent", QStringLiteral("=LUP*"), false, defaults, std::nullopt,
         QStringLiteral("Default profile written to Tavik.")},
        {"next segment silent", QStringLiteral("=NS"), false, shiftNext, QStringList{QStringLiteral("=NS")}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramWindowRig rig;
        ASSERT_TRUE(rig.ctl->Open());
        rig.audit.entries.clear();
        rig.dialogs.clear();
        rig.unit.clearTranscript();
        rig.channel.sent.clear();
        if (c.busy) {
            // The star is the fault syntax for any ending. The channel compares with startsWith,
            // so it needs the bare prefix. The lambda keeps its own copy because prefix ends with
            // this block, while the refusal stays in force during the action.
            const QString prefix = c.fault.endsWith(QLatin1Char('*')) ? c.fault.chopped(1) : c.fault;
            rig.channel.refuse = [prefix](const QString &s) { return s.startsWith(prefix); };
        } else {
            rig.unit.addFault(sim::Fault::parse(QStringLiteral("silence ") + c.fault).fault);
        }
        c.act(rig);
        // The list is built from what was sent. On a busy link the refused command is filtered
        // out, since it did not get as far as the unit and so does not belong among the expected
        // writes.
        QStringList received;
        for (const QString &s : rig.sentMatching({QStringLiteral("=")}))
            if (!c.busy || !s.startsWith(c.fault.chopped(c.fault.endsWith(QLatin1Char('*')) ? 1 : 0)))
                received << s;
        if (c.expectedWrites) {
            EXPECT_EQ(received, *c.expectedWrites);
        }
        if (!c.absentEntry.isEmpty()) {
            EXPECT_EQ(rig.audit.entries.count(c.absentEntry), 0);
        }
        // One notice (after the Shift question, where there is one).
        const auto &shown = rig.dialogs.messages();
        ASSERT_FALSE(shown.empty());
        // Messages with OK and Cancel are questions and are not counted, so exactly one notice
        // must remain. A second one would mean that the controller went on after the failure or
        // reported it twice.
        EXPECT_EQ(std::count_if(shown.begin(), shown.end(),
                                [](const auto &m) { return Msg::buttonsOf(m.style) != Msg::OkCancel; }),
                  1);
        EXPECT_TRUE(rig.timer1.isEnabled());
    }
}

// A limit the panel did not return is not written back as 0 when the window closes.
TEST(ProgramClose, LimitsWithAnUnreadWordStayOnThePanel)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    // Only the word at B6A0 stays unanswered, so the other limits do arrive, as the nonzero M_RHSP
    // shows. Still no "=MM" may go out: the limits are written back as a complete set or not at
    // all.
    rig.unit.addFault(sim::Fault::parse(QStringLiteral("silence ?MM B6A0")).fault);
    rig.ctl->ReadSetPointLimits();
    ASSERT_NE(rig.ctl->model().M_RHSP, 0.0f);
    rig.unit.clearTranscript();
    EXPECT_TRUE(rig.ctl->QueryUnload());
    EXPECT_EQ(rig.unit.countReceived("=MM*"), 0);
}

// The loop boxes show the panel's loop again after a loop line it did not take.
TEST(ProgramLoop, RefusedLoopShowsThePanelsLoop)
{
    ProgramWindowRig rig;
    ASSERT_TRUE(rig.ctl->Open());
    // Copies are taken before the boxes change. Open read 0, 7 and 0, and the new values 5, 2 and
    // 8 differ in every place, so each comparison below would notice a value that was not put
    // back.
    const int start = rig.ctl->model().Start, from = rig.ctl->model().From, to = rig.ctl->model().To;
    rig.unit.addFault(sim::Fault::parse(QStringLiteral("silence =LUP*")).fault);
    rig.ctl->model().Start = 5, rig.ctl->model().From = 2, rig.ctl->model().To = 8;
    rig.ctl->loopBoxLeft();
    EXPECT_EQ(rig.ctl->model().Start, start);
    EXPECT_EQ(rig.ctl->model().From, from);
    EXPECT_EQ(rig.ctl->model().To, to);
}
