#include "operator/alarmwindow.h"
#include "platform/uistyle.h"
#include "link/formnames.h"

#include "windows/leavecommitedit.h"
#include "windows/linkstatenote.h"
#include "link/services.h"
#include "windows/windowlife.h"
#include "platform/eventpump.h"
#include "link/programstate.h"
#include "link/door.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {
} // namespace

AlarmWindow::AlarmWindow(OperatorParts parts, std::function<QString()> alarmCondition, QWidget *owner)
    : QWidget(owner, Qt::Window), m_p(parts), m_settings(std::move(parts), std::move(alarmCondition))
{
    setObjectName(formName(form::Alarm));
    // Closing commits what the operator typed into the box being edited, once.
    WindowLife::of(this)->closeCommitsTyping();
    hooks::report("AlarmWindow", m_p.hooks.missing());
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Alarms"));

    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    outer->addLayout(left);
    auto *note = new LinkStateNote(m_p.signs, this);
    left->addWidget(note);

    m_enable = new QCheckBox(QStringLiteral("Alarms Enabled"), this);
    m_enable->setObjectName(QStringLiteral("chkEnable"));
    left->addWidget(m_enable);
    connect(m_enable, &QCheckBox::pressed, this, [this] { m_settings.enablePressed(); });
    connect(m_enable, &QCheckBox::clicked, this, personGivesSlot(this, [this](bool on) {
        const AlarmEntry e = m_settings.enableEntry(on);
        render();
        give(e);
    }));

    struct RowNames {
        const char *title, *limitsOpt, *devOpt, *limitsFrame, *devFrame;
        AlarmBox upper, lower, deviation;
        const char *upperName, *lowerName, *devName;
    };
    const RowNames rows[3] = {
        {"AIR", "optAirLimits", "optAirDeviation", "frmAirLimits", "frmAirDeviation", AlarmBox::AirUpperLimit,
         AlarmBox::AirLowerLimit, AlarmBox::AirDeviation, "txtAirUpperLimit", "txtAirLowerLimit", "txtAirDeviation"},
        {"WATER", "OptCh2Limits", "optCh2Deviation", "frmCH2limits", "frmCH2deviation", AlarmBox::Ch2UpperLimit,
         AlarmBox::Ch2LowerLimit, AlarmBox::Ch2Deviation, "txtCh2UpperLimit", "txtCh2LowerLimit", "txtCH2Deviation"},
        {"WATER", "optWaterLimits", "optWaterDeviation", "frmWatLimits", "frmWatDeviation", AlarmBox::WaterUpperLimit,
         AlarmBox::WaterLowerLimit, AlarmBox::WaterDeviation, "txtWaterUpperLimit", "txtWaterLowerLimit",
         "txtWaterDeviation"},
    };
    // One grid for the three rows: each row's options and boxes stand where the others' do.
    auto *rowsGrid = new QGridLayout;
    const int captionWidth = [this] {
        int widest = 0;
        for (const char *c : {"High Limit", "Low Limit", "Deviation"})
            widest = std::max(widest, fontMetrics().horizontalAdvance(QLatin1String(c)));
        return widest;
    }();
    for (int ch = 0; ch < 3; ++ch) {
        const RowNames &r = rows[ch];
        auto *title = new QLabel(QString::fromLatin1(r.title), this);
        if (ch == 1) {
            title->setObjectName(QStringLiteral("lblCh2"));
            m_ch2Label = title;
        }
        rowsGrid->addWidget(title, ch, 0);
        auto *opts = new QWidget(this); // its own group, so each row's pair is exclusive
        auto *optLayout = new QVBoxLayout(opts);
        optLayout->setContentsMargins(0, 0, 0, 0);
        m_limitsOpt[size_t(ch)] = new QRadioButton(QStringLiteral("Limits"), opts);
        m_limitsOpt[size_t(ch)]->setObjectName(QString::fromLatin1(r.limitsOpt));
        m_deviationOpt[size_t(ch)] = new QRadioButton(QStringLiteral("Deviation"), opts);
        m_deviationOpt[size_t(ch)]->setObjectName(QString::fromLatin1(r.devOpt));
        if (ch < 2) {
            m_limitsOpt[size_t(ch)]->setToolTip(QStringLiteral("Alarm tripped by variable exceeding defined limits"));
            m_deviationOpt[size_t(ch)]->setToolTip(QStringLiteral("Alarm tripped by variable straying away from set point"));
        }
        optLayout->addWidget(m_limitsOpt[size_t(ch)]);
        optLayout->addWidget(m_deviationOpt[size_t(ch)]);
        rowsGrid->addWidget(opts, ch, 1);

        auto *limits = new QFrame(this);
        limits->setObjectName(QString::fromLatin1(r.limitsFrame));
        auto *lg = new QGridLayout(limits);
        const auto box = [this](AlarmBox b, const char *name, QWidget *parent) {
            auto *e = new LeaveCommitEdit(QString::fromLatin1(name), parent);
            m_boxes[size_t(b)] = e;
            connect(e, &LeaveCommitEdit::entered, this, [this, b, e] { m_settings.boxFocused(b, e->text()); });
            connect(e, &LeaveCommitEdit::commitRequested, this, [this, b, e] {
                if (!m_rendering)
                    commitBox(b, e->text());
            });
            return e;
        };
        lg->addWidget(new QLabel(QStringLiteral("High Limit"), limits), 0, 0);
        lg->addWidget(box(r.upper, r.upperName, limits), 0, 1);
        lg->addWidget(new QLabel(QStringLiteral("Low Limit"), limits), 1, 0);
        lg->addWidget(box(r.lower, r.lowerName, limits), 1, 1);
        auto *dev = new QFrame(this);
        dev->setObjectName(QString::fromLatin1(r.devFrame));
        auto *dg = new QGridLayout(dev);
        dg->addWidget(new QLabel(QStringLiteral("Deviation"), dev), 0, 0);
        dg->addWidget(box(r.deviation, r.devName, dev), 0, 1);
        // The captions as wide in both frames, so that every box of the column starts at one x.
        lg->setColumnMinimumWidth(0, captionWidth);
        dg->setColumnMinimumWidth(0, captionWidth);
        m_limitsFrame[size_t(ch)] = limits;
        m_deviationFrame[size_t(ch)] = dev;
        // The two frames share one place; one of them is shown.
        rowsGrid->addWidget(limits, ch, 2, Qt::AlignLeft | Qt::AlignVCenter);
        rowsGrid->addWidget(dev, ch, 2, Qt::AlignLeft | Qt::AlignVCenter);

        const auto channel = static_cast<AlarmChannel>(ch);
        for (bool lim : {true, false}) {
            QRadioButton *b = lim ? m_limitsOpt[size_t(ch)] : m_deviationOpt[size_t(ch)];
            connect(b, &QRadioButton::pressed, this, [this, channel, lim] { m_settings.optionPressed(channel, lim); });
            connect(b, &QRadioButton::toggled, this, [this, channel, lim](bool on) {
                if (!on || m_rendering)
                    return;
                personGives(this, [this, channel, lim] {
                    const AlarmEntry e = m_settings.optionEntry(channel, lim);
                    render();
                    give(e);
                });
            });
        }
    }

    left->addLayout(rowsGrid);

    auto *timerRow = new QHBoxLayout;
    auto *timerLabel = new QLabel(QStringLiteral("Alarm Timer"), this);
    timerLabel->setToolTip(QStringLiteral("Time between alarm condition and alarm sounding"));
    timerRow->addWidget(timerLabel);
    const char *names[3] = {"txtHour", "txtMinute", "txtSecond"};
    const char *captions[3] = {"h", "m", "s"};
    const char *tips[3] = {"Hours", "Minutes", "Seconds"};
    for (int k = 0; k < 3; ++k) {
        auto *e = new LeaveCommitEdit(QString::fromLatin1(names[k]), this);
        e->setToolTip(QString::fromLatin1(tips[k]));
        e->setMaximumWidth(40);
        m_delay[size_t(k)] = e;
        const auto which = static_cast<DelayBox>(k);
        connect(e, &LeaveCommitEdit::commitRequested, this, [this, which] { commitDelay(which); });
        timerRow->addWidget(e);
        timerRow->addWidget(new QLabel(QString::fromLatin1(captions[k]), this));
    }
    left->addLayout(timerRow);

    m_alarmShape = new QFrame(this);
    m_alarmShape->setObjectName(QStringLiteral("shpAlarm"));
    m_alarmShape->setAutoFillBackground(true);
    auto *right = new QVBoxLayout(m_alarmShape);
    right->addWidget(new QLabel(QStringLiteral("Alarm Conditions:"), m_alarmShape));
    m_conditions = new QListWidget(m_alarmShape);
    m_conditions->setObjectName(QStringLiteral("lstAlarmCondition"));
    right->addWidget(m_conditions);
    note->watch({m_conditions});
    outer->addWidget(m_alarmShape);

    m_flash = new QTimer(this);
    m_flash->setObjectName(QStringLiteral("FlashTimer"));
    m_flash->setInterval(2000);
    queueOwnWork(m_flash, this, [this] {
        m_settings.UpdateAlarmIndicator(true);
        render();
    });
    m_killMe = new QTimer(this);
    m_killMe->setObjectName(QStringLiteral("tmrKillMe"));
    m_killMe->setInterval(SelfCloseSeconds * 1000);
    queueOwnWork(m_killMe, this, [this] { selfCloseTick(); });

    render();
    // Its first reads wait for a turn of its own work: queued now, so that nothing looks idle before them.
    open();
}

void AlarmWindow::open()
{
    if (m_opened)
        return;
    m_opened = true;
    readOnOpen(this, &m_p.channel, &m_p.state.link);
}

QCoro::Task<> AlarmWindow::readOnOpen(QPointer<AlarmWindow> w, CommandChannel *channel, const LinkState *ls)
{
    // The block is awaited with the event loop at its top; what the window shows of it waits for a
    // turn of its own work, behind what the person gave meanwhile.
    const auto stands = [&w] { return w && !w->m_closed; };
    co_await EventPump::OwnTurn{};
    if (!stands())
        co_return;
    w->m_killMe->start();
    const std::optional<AlarmBlockRead> block = co_await AlarmSettings::readBlock(*channel, *ls, Door::Awaited);
    co_await EventPump::OwnTurn{};
    if (!stands())
        co_return;
    // A read of the block made meanwhile (a commit reads it first) is newer than this one.
    if (!w->m_settings.blockRead())
        w->m_settings.takeBlock(block);
    w->m_settings.UpdateAlarmIndicator();
    w->render();
    w->m_flash->start();
}

void AlarmWindow::render()
{
    m_rendering = true;
    const AlarmView &v = m_settings.view();
    m_enable->setChecked(v.alarmsEnabled);
    m_ch2Label->setText(v.ch2Label);
    for (size_t ch = 0; ch < 3; ++ch) {
        if (v.optionKnown[ch]) {
            (v.limits[ch] ? m_limitsOpt[ch] : m_deviationOpt[ch])->setChecked(true);
        }
        m_limitsFrame[ch]->setVisible(v.optionKnown[ch] && v.limits[ch]);
        m_deviationFrame[ch]->setVisible(!v.optionKnown[ch] || !v.limits[ch]);
    }
    for (size_t i = 0; i < m_boxes.size(); ++i)
        v.reading ? m_boxes[i]->showBeingRead() : m_boxes[i]->showUnitValue(v.text[i]);
    for (size_t k = 0; k < 3; ++k)
        v.reading ? m_delay[k]->showBeingRead() : m_delay[k]->showUnitValue(v.delay[k]);
    QPalette pal = m_alarmShape->palette();
    pal.setColor(QPalette::Window, colorFromBgr(v.fill));
    m_alarmShape->setPalette(pal);
    m_conditions->clear();
    m_conditions->addItems(v.conditions);
    m_rendering = false;
}

void AlarmWindow::commitBox(AlarmBox box, const QString &text)
{
    WindowHandler handler(this);
    const AlarmEntry e = m_settings.entry(box, text);
    render();
    give(e);
}

void AlarmWindow::commitDelay(DelayBox which)
{
    if (m_rendering)
        return;
    WindowHandler handler(this);
    const AlarmEntry e = m_settings.delayEntry(which, {m_delay[0]->text(), m_delay[1]->text(), m_delay[2]->text()});
    render();
    give(e);
}

void AlarmWindow::give(const AlarmEntry &e)
{
    if (e.asks == AlarmEntry::Asks::Nothing)
        return;
    if (EventPump::inPersonsOwnCode()) {
        carryOut(this, m_p, e);
        return;
    }
    // The entry the window's close box gives is committed by the close event itself, outside any
    // action: given as the person's, it goes out ahead of the windows' own work and what they give
    // after it waits for its answer. It outlives the window, which goes on closing meanwhile.
    EventPump::personGives(QCoreApplication::instance(), [w = QPointer<AlarmWindow>(this), p = m_p, e] {
        carryOut(w, p, e);
    });
}

QCoro::Task<> AlarmWindow::carryOut(QPointer<AlarmWindow> w, OperatorParts p, AlarmEntry e)
{
    const EventPump::PersonsRoutine theirs;
    const WriteSession session = WriteSession::of(p.state);
    const auto stands = [&] { return w && !w->m_closed && WriteSession::of(p.state) == session; };
    // A write goes out whatever becomes of the window: the person gave it. A read only shows.
    const bool writes = e.asks == AlarmEntry::Asks::Write || e.asks == AlarmEntry::Asks::Options;
    AlarmAnswer a;
    if (writes || stands())
        a = co_await AlarmSettings::ask(p, Door::Awaited, e, stands);
    // What the window shows of it waits for a turn of its own work, behind what the person gave
    // meanwhile.
    co_await EventPump::OwnTurn{};
    if (!stands()) {
        if (w)
            w->m_settings.answerDropped(e);
        co_return;
    }
    w->m_settings.answered(e, a);
    w->render();
}

void AlarmWindow::selfCloseTick()
{
    if (AskKeepWindowOpen(m_p.services.dialogs, QStringLiteral("Alarm")))
        return;
    // Not inside the timer's own handler.
    queueOwnClose(this);
}

void AlarmWindow::closeEvent(QCloseEvent *e)
{
    m_closed = true;
    // The box being edited was given by the close's own rule (windows/windowlife.h); its write
    // outlives the window and needs nothing of this close.
    m_flash->stop();
    m_killMe->stop();
    QWidget::closeEvent(e);
}

} // namespace kv
