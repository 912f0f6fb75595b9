#include "operatorhands.h"
#include "platform/clock.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "deadlines.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

using namespace kv;

TEST(TimedMsgBox, LeftAloneAnswersOneAfterItsTime)
{
    for (int style : {0, 1, 51, 64, 65}) {
        FakeClock clock;
        ScriptedDialogs d(&clock);
        EXPECT_EQ(TimedMsgBox(d, QStringLiteral("Link lost"), 10, style, QStringLiteral("Tavik Connection")), Msg::Ok)
            << style;
        EXPECT_EQ(clock.elapsedMs(), 10000) << style;
        const auto shown = d.messages().front();
        EXPECT_EQ(shown.style, style);
        EXPECT_EQ(shown.title, QStringLiteral("Tavik Connection"));
        EXPECT_EQ(shown.timeoutSeconds, 10);
    }
}

TEST(TimedMsgBox, AnswersAndDefaults)
{
    FakeClock clock;
    ScriptedDialogs d(&clock);
    d.queueAnswer(Msg::Cancel);
    EXPECT_EQ(TimedMsgBox(d, QStringLiteral("Print?"), 5, 65, QString()), Msg::Cancel);
    EXPECT_EQ(d.messages().back().title, QStringLiteral("Kelm Vantrel"));
    // A zero time must still close the box.
    EXPECT_EQ(TimedMsgBox(d, QStringLiteral("Note"), 0, 64, QString()), Msg::Ok);
    EXPECT_EQ(d.messages().back().timeoutSeconds, 1);
}

TEST(MsgBox, ShowsWhatItIsGivenAndAnswersTheButton)
{
    struct Case {
        const char *what;
        int style;
        QString title;
        QString shownTitle;
        int answer; // a button the box has
    };
    const Case cases[] = {
        {"plain notice", Msg::OkOnly, QString(), QStringLiteral("Kelm Vantrel"), Msg::Ok},
        {"question with icon", int(Msg::YesNo) | Msg::Critical, QStringLiteral("Clear"), QStringLiteral("Clear"), Msg::No},
        {"icon only", Msg::Exclamation, QStringLiteral("Calibration"), QStringLiteral("Calibration"), Msg::Ok},
    };
    for (const Case &c : cases) {
        ScriptedDialogs d;
        d.queueAnswer(c.answer);
        const QString prompt = QStringLiteral("line one\r\nline two ") + QLatin1String(c.what);
        EXPECT_EQ(MsgBox(d, prompt, c.style, c.title), c.answer) << c.what;
        ASSERT_EQ(d.messages().size(), 1u) << c.what;
        const auto shown = d.messages().front();
        EXPECT_EQ(shown.prompt, prompt) << c.what;
        EXPECT_EQ(shown.style, c.style) << c.what;
        EXPECT_EQ(shown.title, c.shownTitle) << c.what;
        EXPECT_EQ(shown.timeoutSeconds, 0) << c.what; // waits for the operator
        EXPECT_EQ(shown.escapeAnswer, 0) << c.what;
    }
    // Without a style the box is a plain OK notice.
    ScriptedDialogs d;
    MsgBox(d, QStringLiteral("Test Completed"));
    EXPECT_EQ(d.messages().front().style, int(Msg::OkOnly));
}

// The scripted box gives only what its real counterpart could: a script that answers with a
// button the box lacks is told to the test, and the program gets what Esc gives; an answer given to
// every box falls back the same way where a box lacks it.
TEST(ScriptedDialogs, AnswersOnlyWhatTheBoxOffers)
{
    struct Case {
        const char *what;
        int style;
        int scripted;
        int handed;
        bool told;
    };
    const Case cases[] = {
        {"a button of the box", Msg::YesNo, Msg::Yes, Msg::Yes, false},
        {"Yes to a notice", Msg::OkOnly, Msg::Yes, Msg::Ok, true},
        {"Cancel to Yes/No", Msg::YesNo, Msg::Cancel, Msg::No, true},
        {"Ok to Yes/No/Cancel", Msg::YesNoCancel, Msg::Ok, Msg::Cancel, true},
        {"the close box of Abort/Retry/Ignore", Msg::AbortRetryIgnore, Msg::Cancel, Msg::Cancel, false},
    };
    QStringList told;
    const auto was = std::exchange(ScriptedDialogs::impossibleAnswer, [&told](const QString &w) { told << w; });
    const auto restore = qScopeGuard([&was] { ScriptedDialogs::impossibleAnswer = was; });
    for (const Case &c : cases) {
        told.clear();
        ScriptedDialogs queued;
        queued.queueAnswer(c.scripted);
        EXPECT_EQ(MsgBox(queued, QStringLiteral("Go on?"), c.style), c.handed) << c.what;
        ScriptedDialogs standing;
        standing.standingAnswer = [&c](const MessageBoxRequest &) { return std::optional<int>(c.scripted); };
        EXPECT_EQ(MsgBox(standing, QStringLiteral("Go on?"), c.style), c.handed) << c.what;
        EXPECT_EQ(told.size(), c.told ? 2 : 0) << c.what;
        ScriptedDialogs byDefault;
        byDefault.defaultAnswer = c.scripted;
        EXPECT_EQ(MsgBox(byDefault, QStringLiteral("Go on?"), c.style), c.handed) << c.what;
        EXPECT_EQ(told.size(), c.told ? 2 : 0) << c.what << ": an answer given to every box is not a script's fault";
    }
    // A box that closes itself answers 1 whatever its buttons.
    FakeClock clock;
    ScriptedDialogs timed(&clock);
    timed.queueAnswer(Msg::Ok);
    EXPECT_EQ(TimedMsgBox(timed, QStringLiteral("Printing"), 5, Msg::YesNo, QString()), Msg::Ok);
}

TEST(MsgBox, EscapeAnswersWhatTheCallerNamed)
{
    // Esc on a Yes/No question answers No unless the caller names the harmless answer.
    ScriptedDialogs d;
    d.queueEscape();
    d.queueEscape();
    d.queueEscape();
    EXPECT_EQ(MsgBox(d, QStringLiteral("Keep?"), Msg::YesNo), Msg::No);
    EXPECT_EQ(MsgBoxEscaping(d, QStringLiteral("Keep?"), int(Msg::YesNo) | Msg::Information, QStringLiteral("Exit"),
                             Msg::Yes),
              Msg::Yes);
    EXPECT_EQ(MsgBoxCustom(d, QStringLiteral("File exists"), Msg::AbortRetryIgnore, QString(), QStringLiteral("Overwrite"),
                           QStringLiteral("Append"), QStringLiteral("Cancel"), Msg::Ignore),
              Msg::Ignore);
    EXPECT_EQ(d.messages()[1].title, QStringLiteral("Exit"));
    EXPECT_EQ(d.messages()[1].escapeAnswer, int(Msg::Yes));
    EXPECT_EQ(d.messages()[2].captions[1], QStringLiteral("Append"));
}

TEST(MsgBoxCustom, PassesCaptionsAndAnswersTheButtonCode)
{
    ScriptedDialogs d;
    d.queueAnswer(Msg::Abort);
    EXPECT_EQ(MsgBoxCustom(d, QStringLiteral("File exists"), Msg::AbortRetryIgnore, QString(),
                           QStringLiteral("Overwrite"), QStringLiteral("Append"), QStringLiteral("Cancel")),
              Msg::Abort);
    const auto shown = d.messages().front();
    EXPECT_EQ(shown.title, QStringLiteral("Kelm Vantrel"));
    EXPECT_EQ(shown.timeoutSeconds, 0);
    EXPECT_EQ(shown.captions[0], QStringLiteral("Overwrite"));
    EXPECT_EQ(shown.captions[2], QStringLiteral("Cancel"));
}

namespace {

// Runs `act` on the first visible message box whose text contains `text`, once it shows.
void whenBoxShows(const QString &text, std::function<void(QMessageBox *)> act)
{
    auto *poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, text, act] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (box && box->isVisible() && box->text().contains(text)) {
                poll->stop();
                poll->deleteLater();
                act(box);
                return;
            }
        }
    });
    poll->start();
}

QPushButton *buttonFor(QMessageBox *box, QMessageBox::StandardButton b)
{
    return qobject_cast<QPushButton *>(box->button(b));
}

} // namespace

// The box's own time-out: armed for the box's time when it shows, and run out here at once
// rather than waited through.
QTimer *timeOutOf(QMessageBox *box)
{
    return box->findChild<QTimer *>(QLatin1String(BoxTimeOutName), Qt::FindDirectChildrenOnly);
}

TEST(QtDialogsBox, TimedBoxClosesByItself)
{
    QtDialogs d;
    for (int style : {65, 51}) {
        int armedMs = -1;
        whenBoxShows(QStringLiteral("closes"), [&armedMs](QMessageBox *box) {
            QTimer *t = timeOutOf(box);
            ASSERT_NE(t, nullptr);
            armedMs = t->isActive() ? t->interval() : 0;
            t->start(0); // its time has passed
        });
        EXPECT_EQ(TimedMsgBox(d, QStringLiteral("closes"), 1, style, QString()), Msg::Ok) << style;
        EXPECT_EQ(armedMs, 1000) << style << ": it waited, it did not just fall through";
    }
}

TEST(QtDialogsBox, TimedBoxAnsweredBeforeItsTime)
{
    QtDialogs d;
    QString title;
    whenBoxShows(QStringLiteral("answer me"), [&title](QMessageBox *box) {
        title = box->windowTitle();
        buttonFor(box, QMessageBox::Cancel)->click();
    });
    EXPECT_EQ(TimedMsgBox(d, QStringLiteral("answer me"), 20, 65, QString()), Msg::Cancel);
    EXPECT_EQ(title, QStringLiteral("Kelm Vantrel"));
}

TEST(QtDialogsBox, NestedTimedBoxesKeepTheirOwnTimeOut)
{
    QtDialogs d;
    int inner = -1;
    bool outerStillOpen = false;
    QPointer<QMessageBox> outerBox;
    whenBoxShows(QStringLiteral("outer"), [&](QMessageBox *box) {
        outerBox = box;
        whenBoxShows(QStringLiteral("inner"), [](QMessageBox *innerBox) { timeOutOf(innerBox)->start(0); });
        inner = TimedMsgBox(d, QStringLiteral("inner"), 1, 64, QString());
        outerStillOpen = outerBox && outerBox->isVisible() && timeOutOf(outerBox)->isActive();
        timeOutOf(outerBox)->start(0);
    });
    EXPECT_EQ(TimedMsgBox(d, QStringLiteral("outer"), 2, 51, QString()), Msg::Ok);
    EXPECT_EQ(inner, Msg::Ok);
    EXPECT_TRUE(outerStillOpen); // the inner box's time-out did not close the outer one
}

// A box belongs to the window it was asked from (the About box's System Info, a window's own Save),
// so the window manager keeps it above that window; asked with none of the program's windows
// active, to the main window.
TEST(QtDialogsBox, BelongsToTheWindowItWasAskedFrom)
{
    QWidget main, about;
    main.setWindowTitle(QStringLiteral("main"));
    about.setWindowTitle(QStringLiteral("About"));
    QtDialogs d(&main);
    main.show();
    about.show();
    about.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&about, kv::test::deadlineMs(5000)));
    const auto ownerOfBox = [&d] {
        QWidget *owner = nullptr;
        whenBoxShows(QStringLiteral("System Information"), [&owner](QMessageBox *box) {
            owner = box->parentWidget();
            box->done(0);
        });
        MsgBox(d, QStringLiteral("System Information Is Unavailable At This Time"));
        return owner;
    };
    EXPECT_EQ(ownerOfBox(), &about);
    about.hide();
    EXPECT_EQ(ownerOfBox(), &main);
}

// The buttons as the operator sees them, left to right.
QList<QAbstractButton *> shownButtons(QMessageBox *box)
{
    QList<QAbstractButton *> out = box->buttons();
    std::sort(out.begin(), out.end(), [](QAbstractButton *a, QAbstractButton *b) {
        return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
    });
    return out;
}

TEST(QtDialogsBox, CustomCaptionsShowInTheCallersOrder)
{
    QtDialogs d;
    QStringList texts;
    whenBoxShows(QStringLiteral("log file"), [&texts](QMessageBox *box) {
        const auto buttons = shownButtons(box);
        for (QAbstractButton *b : buttons)
            texts << b->text().remove(QLatin1Char('&'));
        buttons.front()->click();
    });
    EXPECT_EQ(MsgBoxCustom(d, QStringLiteral("log file"), Msg::AbortRetryIgnore, QString(),
                           QStringLiteral("Overwrite"), QString(), QStringLiteral("Cancel")),
              Msg::Abort);
    // An empty caption keeps the standard one.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Overwrite"), QStringLiteral("Retry"), QStringLiteral("Cancel")}));

    whenBoxShows(QStringLiteral("second"), [](QMessageBox *box) { shownButtons(box).at(1)->click(); });
    EXPECT_EQ(MsgBoxCustom(d, QStringLiteral("second"), Msg::AbortRetryIgnore, QString(),
                           QStringLiteral("Overwrite"), QStringLiteral("Append"), QStringLiteral("Cancel")),
              Msg::Retry);
}

// Esc and the close box never choose a button that goes ahead with something: on every style,
// plain or renamed, they give the box's cancel answer.
TEST(QtDialogsBox, EscAndTheCloseBoxMeanCancel)
{
    struct Case {
        const char *name;
        int style;
        std::array<QString, 3> captions;
        int escapeAnswer;
        int expected;
    };
    const QString overwrite = QStringLiteral("Overwrite"), append = QStringLiteral("Append"), cancel = QStringLiteral("Cancel");
    const Case cases[] = {
        {"ok only", Msg::OkOnly, {}, 0, Msg::Ok},
        {"ok cancel", int(Msg::OkCancel) | Msg::Question, {}, 0, Msg::Cancel},
        {"yes no cancel", Msg::YesNoCancel, {}, 0, Msg::Cancel},
        {"yes no", int(Msg::YesNo) | Msg::Exclamation, {}, 0, Msg::No},
        {"retry cancel", Msg::RetryCancel, {}, 0, Msg::Cancel},
        {"abort retry ignore chooses none", Msg::AbortRetryIgnore, {}, 0, Msg::Cancel},
        {"overwrite append cancel", Msg::AbortRetryIgnore, {overwrite, append, cancel}, Msg::Ignore, Msg::Ignore},
    };
    QtDialogs d;
    for (const Case &c : cases) {
        for (const bool closeBox : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (closeBox ? ", close box" : ", Esc"));
            MessageBoxRequest req;
            req.prompt = QStringLiteral("leave me: ") + QLatin1String(c.name);
            req.style = c.style;
            req.captions = c.captions;
            req.escapeAnswer = c.escapeAnswer;
            EXPECT_EQ(escapeAnswerOf(req), c.expected);
            bool shown = false;
            whenBoxShows(req.prompt, [&shown, closeBox](QMessageBox *box) {
                shown = true;
                if (closeBox)
                    test::hands::closeBox(box);
                else
                    test::hands::key(box, Qt::Key_Escape);
                // A box that takes no Esc (nothing in it cancels) is still open; then it is closed here.
                QTimer::singleShot(0, box, [box] { box->done(-1); });
            });
            EXPECT_EQ(d.messageBox(req), c.expected);
            EXPECT_TRUE(shown);
        }
    }
}
