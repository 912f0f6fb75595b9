// Esc and the window's close box on a question that could overwrite, delete, clear, erase, reset or
// restore something never give the answer that goes ahead with it, and Return neither where that
// answer is the box's default. Every such question of the program stands in the table below, the
// one list of the destructive questions: a new one that is not there fails the source check, and so
// does a call site marked destructive that is not a row whose default goes ahead, or the reverse.
// Every other box keeps its default on Return (the default walk).
#include "operatorhands.h"
#include "platform/dialogs.h"

#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kv;

namespace {

struct Question {
    const char *file;   // under src/
    const char *key;    // a text of the call site that tells it from the file's other questions
    const char *prompt; // as the operator reads it (a path stands for the file named)
    int style;
    const char *title;
    std::array<const char *, 3> captions;
    int escapeAnswer;
    std::vector<int> goAhead; // the answers that do the destructive thing
};

const QString Existing = QStringLiteral("/home/lab/run12.txt already exists.\rWould you like to replace it?");

const Question Questions[] = {
    {"advanced/settingsexport.cpp", "replace it", nullptr, int(Msg::YesNo) | Msg::Exclamation, "Save Settings", {}, 0, {Msg::Yes}},
    {"advanced/sensorcalibration.cpp", "SensorCalibration::confirm",
     "Warning:  This button will erase current calibration!  Continue?", int(Msg::YesNo) | Msg::Critical,
     "Reset Calibration", {}, 0, {Msg::Yes}},
    {"advanced/sensorcalibration.cpp", "At least one point", "At least one point must be added to adjust the RH calibration.",
     int(Msg::OkCancel) | Msg::Critical, "RH Calibration", {}, 0, {}},
    {"advanced/sensorcalibration.cpp", "will have to be closed",
     "The current log file will have to be closed to change the command line.", Msg::OkCancel, "Command Line", {}, 0,
     {Msg::Ok}},
    {"app/shutdown.cpp", "AlteredPollListQuestion",
     "The command line has been altered.  Would you like to save\r\n the changes for the next session?",
     int(Msg::YesNo) | Msg::Information, "Kelm Vantrel Exit", {}, Msg::Yes, {Msg::No}},
    // Near a lost link, not destructive itself: kept here so the source check knows it.
    {"app/startup.cpp", "LoggingOfferQuestion", "Would you like to start logging data from the Tavik now?", Msg::YesNo,
     "New Session", {}, 0, {}},
    {"acquisition/cyclesteps.cpp", "ControlChangeQuestion",
     "More than one control parameters have been changed. Are you sure you want to change them?",
     int(Msg::YesNoCancel) | Msg::Exclamation, "Control parameters", {}, 0, {Msg::Yes}},
    {"link/commandroutine.cpp", "LinkLostQuestion",
     "No connection to the Tavik has been detected.\r\nWould you like to continue to attempt connection?.",
     int(Msg::YesNoCancel) | Msg::Exclamation, "Tavik Connection", {}, 0, {Msg::No}},
    {"configuration/configpages.cpp", "reset the Tavik",
     "This will reset the Tavik controller, which may disturb control.  Continue?", Msg::YesNo, "Tvik Reset", {}, 0,
     {Msg::Yes}},
    {"configuration/configpages.cpp", "reset the ORX",
     "This will reset the ORX controller, which may disturb control.  Continue?", Msg::YesNo, "ORX Reset", {}, 0,
     {Msg::Yes}},
    {"configuration/memorybackup.cpp", "replace it", nullptr, int(Msg::YesNo) | Msg::Exclamation, "Save Settings", {}, 0,
     {Msg::Yes}},
    {"configuration/memorybackup.cpp", "Write data from a file?", "Write data from a file?", Msg::YesNoCancel,
     "Write Tavik memory", {}, 0, {Msg::Yes, Msg::No}},
    {"configuration/memorybackup.cpp", "settings in Tavik memory",
     "Warning:  This command will erase all settings in Tavik memory, including set points, tuning values, profiles, "
     "and many other unit-specific features.",
     int(Msg::OkCancel) | Msg::Critical, "Memory Reinitialize", {}, 0, {Msg::Ok}},
    {"configuration/memorybackup.cpp", "settings in ORX memory",
     "Warning:  This command will erase all settings in ORX memory, including RTD calibrations and any unit-specific "
     "features.",
     int(Msg::OkCancel) | Msg::Critical, "Memory Reinitialize", {}, 0, {Msg::Ok}},
    {"graph/interaction/notecommands.cpp", "delete all saved notes",
     "This action will delete all saved notes.  Click OK to continue.", int(Msg::OkCancel) | Msg::Exclamation, "Notes",
     {}, 0, {Msg::Ok}},
    {"graph/interaction/plotkeys.cpp", "erase the Vantrel registry",
     "Ctrl+Shift+r has been pressed.  This command will erase the Vantrel registry components and exit the program.  "
     "Do you wish to continue?",
     int(Msg::YesNo) | Msg::Critical, "Delete Registry Components", {}, 0, {Msg::Yes}},
    {"graph/livegraph.cpp", "clear all screen memory",
     "This command will clear all screen memory.  Would you like to \r\nclear the screen and all screen memory?",
     int(Msg::YesNo) | Msg::Exclamation, "Clear", {}, 0, {Msg::Yes}},
    {"link/polllist.cpp", "altered from the default",
     "The command line has been altered from the default settings.\r\nWould you like to accept these changes?",
     int(Msg::YesNo) | Msg::Information, "Kelm Vantrel Startup", {}, Msg::Yes, {Msg::No}},
    {"logging/closefile.cpp", "quit logging", "Are you sure you wish to quit logging?", Msg::YesNo, "", {}, 0, {Msg::Yes}},
    {"logging/logwriter.cpp", "replace it or append",
     "/home/lab/run12.txt already exists. \nWould you like to replace it or append the file with new data?",
     Msg::AbortRetryIgnore, "Log to File", {"Overwrite", "Append", "Cancel"}, Msg::Retry, {Msg::Abort}},
    {"logging/mail/autogensetup.cpp", "quit logging", "Are you sure you wish to quit logging?", Msg::YesNo, "", {}, 0,
     {Msg::Yes}},
    {"logging/tools/hmiconversionwindow.cpp", "replace it", nullptr, int(Msg::YesNo) | Msg::Exclamation,
     "File Conversion", {}, 0, {Msg::Yes}},
    {"logging/tools/screenbackup.cpp", "replace it", nullptr, int(Msg::YesNo) | Msg::Exclamation, "Save Settings", {}, 0,
     {Msg::Yes}},
    {"logging/tools/screenbackup.cpp", "must be closed",
     "The current file must be closed. Would you like to close the file now?", int(Msg::OkCancel) | Msg::Information,
     "Backup Screen Data", {}, 0, {Msg::Ok}},
    {"logging/tools/screenbackup.cpp", "Previous data may be lost",
     "This feature will save only the data that has been saved\rin the display buffer.  Previous data may be lost.",
     int(Msg::OkCancel) | Msg::Information, "Backup Screen Data", {}, 0, {Msg::Ok}},
    {"logging/tools/sourceviewer.cpp", "replace it", nullptr, int(Msg::YesNo) | Msg::Exclamation, "Save Settings", {}, 0,
     {Msg::Yes}},
    {"mainwindow/commandline/commandlinelog.cpp", "replace it", nullptr, int(Msg::YesNo) | Msg::Exclamation,
     "Log to File", {}, 0, {Msg::Yes}},
    {"mainwindow/commandline/commandlinelog.cpp", "log will stop now", "Command line log will stop now", Msg::OkCancel,
     "", {}, 0, {Msg::Ok}},
    {"mainwindow/commandline/polllisteditor.cpp", "will have to be closed",
     "The current log file will have to be closed to change the command line.", Msg::OkCancel, "Command Line", {}, 0,
     {Msg::Ok}},
    {"mainwindow/maincommands.cpp", "replace it", nullptr, int(Msg::YesNo) | Msg::Exclamation, "Save Settings", {}, 0,
     {Msg::Yes}},
    // A switch of the mode, which destroys nothing: Return takes its default.
    {"mainwindow/readonlyswitch.cpp", "Disabling read only",
     "Disabling read only mode. Now information can be changed in the Tavik.", Msg::OkCancel, "Read Only", {}, 0, {}},
    {"mainwindow/readonlyswitch.cpp", "Enabling read only",
     "Enabling read only mode. No information can be changed in the Tavik in this mode.", Msg::OkCancel, "Read Only",
     {}, 0, {}},
    {"program/profilefiles.cpp", "replace it", nullptr, int(Msg::Exclamation) | Msg::YesNo, "Save Settings", {}, 0,
     {Msg::Yes}},
    {"security/accountseditor.cpp", "delete the user", "Are you sure you wish to delete the user: lab2?",
     int(Msg::YesNo) | Msg::Question, "Delete Record", {}, 0, {Msg::Yes}},
    {"security/auditviewer.cpp", "replace it", nullptr, int(Msg::YesNo) | Msg::Exclamation, "Save Settings", {}, 0,
     {Msg::Yes}},
};

// A row whose default answer (the first button) goes ahead: Return takes the safe answer there.
bool defaultGoesAhead(const Question &q)
{
    const std::vector<int> shown = answersOf(q.style);
    return !shown.empty() && std::count(q.goAhead.begin(), q.goAhead.end(), shown.front()) > 0;
}

MessageBoxRequest requestOf(const Question &q)
{
    MessageBoxRequest r;
    r.prompt = q.prompt ? QString::fromUtf8(q.prompt) : Existing;
    r.style = q.style;
    r.title = QString::fromUtf8(q.title);
    for (size_t i = 0; i < 3; ++i)
        r.captions[i] = q.captions[i] ? QString::fromUtf8(q.captions[i]) : QString();
    r.escapeAnswer = q.escapeAnswer;
    r.destructive = defaultGoesAhead(q);
    return r;
}

enum class Gesture { Escape, Return, CloseBox };

// Shows the box as the program does and makes the gesture on it; a box that takes neither gesture
// waits for a choice, which counts as no answer (0).
int answerTo(const MessageBoxRequest &req, Gesture g)
{
    QWidget owner;
    owner.show();
    QtDialogs dialogs(&owner);
    bool stayed = false;
    QTimer::singleShot(0, [&] {
        QTimer *poll = new QTimer;
        QObject::connect(poll, &QTimer::timeout, [&, poll] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            poll->stop();
            poll->deleteLater();
            if (g == Gesture::Escape)
                test::hands::key(box, Qt::Key_Escape);
            else if (g == Gesture::Return)
                test::hands::key(box, Qt::Key_Return);
            else
                test::hands::closeBox(box);
            QTimer::singleShot(50, [box = QPointer<QMessageBox>(box), &stayed] {
                if (!box)
                    return;
                stayed = true;
                box->done(0); // gone without a button
            });
        });
        poll->start(10);
    });
    const int answer = dialogs.messageBox(req);
    return stayed ? 0 : answer;
}

TEST(DestructiveQuestions, EscapeReturnAndTheCloseBoxNeverGoAhead)
{
    for (const Question &q : Questions) {
        const MessageBoxRequest req = requestOf(q);
        SCOPED_TRACE(std::string(q.file) + ": " + req.prompt.left(60).toStdString());
        const std::vector<int> shown = answersOf(req.style);
        const bool hasSafeButton =
            std::any_of(shown.begin(), shown.end(),
                        [&](int a) { return std::find(q.goAhead.begin(), q.goAhead.end(), a) == q.goAhead.end(); });
        for (const Gesture g : {Gesture::Escape, Gesture::Return, Gesture::CloseBox}) {
            SCOPED_TRACE(g == Gesture::Escape ? "Esc" : g == Gesture::Return ? "Return" : "close box");
            const int a = answerTo(req, g);
            if (g == Gesture::Return && !defaultGoesAhead(q)) {
                // Not destructive by default: Return takes the default, the first button.
                EXPECT_EQ(a, answersOf(req.style).front());
                EXPECT_EQ(a, returnAnswerOf(req));
                continue;
            }
            EXPECT_EQ(std::count(q.goAhead.begin(), q.goAhead.end(), a), 0) << "answered " << a;
            if (hasSafeButton) {
                EXPECT_NE(a, 0) << "the box has a safe button, yet ignored the gesture";
            }
            // The test double answers the same for a scripted Esc, and for Return.
            if (a != 0) {
                EXPECT_EQ(a, escapeAnswerOf(req));
                if (g == Gesture::Return) {
                    EXPECT_EQ(a, returnAnswerOf(req));
                }
            }
        }
    }
}

// Each question of the program that looks destructive (a destructive word near a box with a
// choice) stands in the table with the buttons and Esc answer it really has.
TEST(DestructiveQuestions, TheTableHoldsEveryOneInTheSources)
{
    const QRegularExpression choice(QStringLiteral("Msg::(YesNoCancel|YesNo|OkCancel|AbortRetryIgnore|RetryCancel)\\b"));
    const QRegularExpression destructive(
        QStringLiteral("overwrit|replace|delete|clear|erase|reset|restor|reinitiali|remov|quit logging|wipe|discard|"
                       "altered|closed|lost"),
        QRegularExpression::CaseInsensitiveOption);
    // A named escape answer is the last argument of the box helpers that take one.
    const QRegularExpression escape(
        QStringLiteral("(?:escapeAnswer\\s*=\\s*|(?:MsgBoxEscaping|MsgBoxCustom)\\([^;]*?,\\s*)Msg::(\\w+)\\b"
                       "(?!\\s*[|(])(?!\\s*,(?!\\s*GoAhead::))"));
    const QRegularExpression marked(QStringLiteral("MsgBoxDestructive|GoAhead::DestroysData"));
    const QString root = QStringLiteral(KV_SOURCE_DIR "/src/");
    QStringList missing, differing, unmarked;
    int sites = 0;
    QDirIterator it(root, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = path.mid(root.size());
        if (rel == QLatin1String("platform/dialogs.cpp"))
            continue;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        for (int i = 0; i < lines.size(); ++i) {
            const auto m = choice.match(lines[i]);
            if (!m.hasMatch())
                continue;
            const QStringList window = lines.mid(std::max(0, i - 8), 12);
            const QString text = window.join(QLatin1Char('\n'));
            if (!destructive.match(text).hasMatch())
                continue;
            ++sites;
            const QString where = rel + QLatin1Char(':') + QString::number(i + 1);
            // The row whose key stands nearest above the box.
            const Question *row = nullptr;
            qsizetype best = -1;
            for (const Question &q : Questions) {
                if (rel != QLatin1String(q.file))
                    continue;
                const qsizetype at = text.lastIndexOf(QString::fromUtf8(q.key));
                if (at > best) {
                    best = at;
                    row = &q;
                }
            }
            if (!row) {
                missing << where;
                continue;
            }
            const QString buttons = m.captured(1);
            const std::map<QString, int> styles{{"YesNo", Msg::YesNo},
                                                {"YesNoCancel", Msg::YesNoCancel},
                                                {"OkCancel", Msg::OkCancel},
                                                {"AbortRetryIgnore", Msg::AbortRetryIgnore},
                                                {"RetryCancel", Msg::RetryCancel}};
            const std::map<QString, int> answers{{"Ok", Msg::Ok},       {"Cancel", Msg::Cancel}, {"Abort", Msg::Abort},
                                                 {"Retry", Msg::Retry}, {"Ignore", Msg::Ignore}, {"Yes", Msg::Yes},
                                                 {"No", Msg::No}};
            const auto e = escape.match(text);
            const int esc = e.hasMatch() && answers.count(e.captured(1)) ? answers.at(e.captured(1)) : 0;
            if (Msg::buttonsOf(row->style) != styles.at(buttons) || esc != row->escapeAnswer)
                differing << where + QStringLiteral(" (Esc ") + QString::number(esc) + QLatin1Char(')');
            // Marked destructive at the call (or in its helper, kept as the row's key) exactly
            // when its default goes ahead.
            if (marked.match(text).hasMatch() != defaultGoesAhead(*row))
                unmarked << where;
        }
    }
    EXPECT_GT(sites, 25);
    // Every mark stands for a row: none outside the table.
    int marks = 0;
    QDirIterator all(root, {QStringLiteral("*.cpp")}, QDir::Files, QDirIterator::Subdirectories);
    while (all.hasNext()) {
        const QString path = all.next();
        const QString rel = path.mid(root.size());
        if (rel.startsWith(QLatin1String("platform/")) || rel == QLatin1String("program/programsession.cpp"))
            continue; // the helpers themselves
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        marks += int(QString::fromUtf8(f.readAll()).count(marked));
    }
    EXPECT_EQ(marks, std::count_if(std::begin(Questions), std::end(Questions), defaultGoesAhead))
        << "a question marked destructive that is no row of the table";
    EXPECT_TRUE(missing.isEmpty()) << "questions missing from the table: " << missing.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(differing.isEmpty()) << "table rows that differ from the code: "
                                     << differing.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(unmarked.isEmpty()) << "questions marked destructive but not so in the table, or the reverse: "
                                    << unmarked.join(QLatin1Char(' ')).toStdString();
}

// The default walk: every box the program shows goes through one request, whose buttons, icon,
// time-out and captions are all a box can differ in. On each such box that is not destructive,
// Return takes the default answer, the first button; on a destructive one, the answer Esc takes.
TEST(DefaultWalk, ReturnTakesTheDefaultOfEveryBoxButTheDestructiveQuestions)
{
    enum class Kind { Plain, Timed, Captioned };
    int walked = 0;
    for (const int buttons : {int(Msg::OkOnly), int(Msg::OkCancel), int(Msg::AbortRetryIgnore), int(Msg::YesNoCancel),
                              int(Msg::YesNo), int(Msg::RetryCancel)}) {
        for (const int icon : {0, int(Msg::Critical), int(Msg::Exclamation), int(Msg::Information)}) {
            for (const Kind kind : {Kind::Plain, Kind::Timed, Kind::Captioned}) {
                // A notice that closes itself takes no keyboard: it answers by closing.
                if (kind == Kind::Timed && buttons == Msg::OkOnly)
                    continue;
                for (const bool destroys : {false, true}) {
                    MessageBoxRequest req;
                    req.prompt = QStringLiteral("Walked.");
                    req.style = buttons | icon;
                    req.destructive = destroys;
                    if (kind == Kind::Timed)
                        req.timeoutSeconds = 60;
                    if (kind == Kind::Captioned)
                        req.captions = {QStringLiteral("First"), QString(), QStringLiteral("Third")};
                    SCOPED_TRACE(::testing::Message() << "style " << req.style << (kind == Kind::Timed ? " timed" : "")
                                                      << (kind == Kind::Captioned ? " captioned" : "")
                                                      << (destroys ? " destructive" : ""));
                    // A destructive question without a safe button waits for a choice.
                    const std::vector<int> shown = answersOf(req.style);
                    const bool safeShown = std::count(shown.begin(), shown.end(), escapeAnswerOf(req)) > 0;
                    const int expected = !destroys ? shown.front() : safeShown ? escapeAnswerOf(req) : 0;
                    EXPECT_EQ(answerTo(req, Gesture::Return), expected);
                    if (expected != 0) {
                        EXPECT_EQ(returnAnswerOf(req), expected) << "the test double would answer otherwise";
                    }
                    ++walked;
                }
            }
        }
    }
    EXPECT_GT(walked, 100);
}

} // namespace
