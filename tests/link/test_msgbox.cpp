#include "clock.h"
#include "dialogs.h"
#include "msgbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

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

TEST(QtDialogsBox, TimedBoxClosesByItself)
{
    QtDialogs d;
    for (int style : {65, 51}) {
        QElapsedTimer t;
        t.start();
        EXPECT_EQ(TimedMsgBox(d, QStringLiteral("closes"), 1, style, QString()), Msg::Ok) << style;
        EXPECT_GE(t.elapsed(), 900) << style; // it waited, it did not just fall through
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
        inner = TimedMsgBox(d, QStringLiteral("inner"), 1, 64, QString());
        outerStillOpen = outerBox && outerBox->isVisible();
    });
    EXPECT_EQ(TimedMsgBox(d, QStringLiteral("outer"), 2, 51, QString()), Msg::Ok);
    EXPECT_EQ(inner, Msg::Ok);
    EXPECT_TRUE(outerStillOpen); // the inner box's time-out did not close the outer one
}

TEST(QtDialogsBox, CustomCaptions)
{
    QtDialogs d;
    QStringList texts;
    whenBoxShows(QStringLiteral("log file"), [&texts](QMessageBox *box) {
        for (auto b : {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore})
            texts << buttonFor(box, b)->text().remove(QLatin1Char('&'));
        buttonFor(box, QMessageBox::Abort)->click();
    });
    EXPECT_EQ(MsgBoxCustom(d, QStringLiteral("log file"), Msg::AbortRetryIgnore, QString(),
                           QStringLiteral("Overwrite"), QString(), QStringLiteral("Cancel")),
              Msg::Abort);
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], QStringLiteral("Overwrite"));
    EXPECT_EQ(texts[1], QStringLiteral("Retry")); // an empty caption keeps the standard one
    EXPECT_EQ(texts[2], QStringLiteral("Cancel"));
}
