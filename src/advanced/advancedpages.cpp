/*
 * Builds three settings pages and ties their boxes to the code that talks to the unit. On the
 * limit and fault label pages a committed box starts a coroutine that the handler does not wait
 * for; it writes the value, waits for a turn of its own and then shows what the commit gave back,
 * provided the page still exists and the session is the one it started in. The terminal page
 * instead catches keys and presses in an event filter, passes them to the service terminal and
 * applies the box changes it answers with.
 */
#include "advanced/advancedpages.h"

#include "advanced/backdoorparts.h"
#include "advanced/backdoorsession.h"
#include "advanced/faultlabels.h"
#include "advanced/settingsexport.h"
#include "advanced/setpointlimits.h"
#include "link/conversions.h"
#include "link/door.h"
#include "link/programstate.h"
#include "link/unitwrite.h"
#include "platform/eventpump.h"
#include "platform/pollingoff.h"
#include "windows/inputgate.h"
#include "windows/leavecommitedit.h"
#include "windows/named.h"
#include "windows/toolwindow.h"
#include "windows/windowlife.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kv {

// ---- SP Limits --------------------------------------------------------------------------------

LimitsPage::LimitsPage(QWidget *window, SetPointLimits &limits, QWidget *parent)
    : SettingsPage(PageSpLimits, window, parent), m_limits(limits)
{
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("frmSL"));
    outer->addWidget(frame);
    auto *grid = new QGridLayout(frame);
    auto *entry = new QGroupBox(QStringLiteral("Set Point Entry Limits"), frame);
    entry->setToolTip(QStringLiteral("Limits possible set point entries."));
    auto *cascade = new QGroupBox(QStringLiteral("Rh Cascade Limits"), frame);
    cascade->setToolTip(QStringLiteral("Limits automatic cascading water set point."));
    auto *entryGrid = new QGridLayout(entry);
    auto *cascadeGrid = new QGridLayout(cascade);
    int entryRow = 0, cascadeRow = 0;
    // The index i ties everything together: it is the row of SetPointLimitBoxes, the place in
    // m_limitBoxes and the number handed to the commit. Reordering the table therefore moves all
    // three at once, but not the fixed indices in fillExport.
    for (int i = 0; i < int(SetPointLimitBoxes.size()); ++i) {
        const SetPointLimitBox &b = SetPointLimitBoxes[i];
        QGroupBox *holder = b.entryLimit ? entry : cascade;
        auto *box = valueBox(QLatin1String(b.name), holder);
        m_limitBoxes[i] = box;
        QGridLayout *g = b.entryLimit ? entryGrid : cascadeGrid;
        // A reference, so that the r++ below advances the counter of the group this box belongs to
        // and the other group's rows stay without gaps.
        int &r = b.entryLimit ? entryRow : cascadeRow;
        g->addWidget(label(QLatin1String(b.caption), holder), r, 0);
        g->addWidget(box, r++, 1);
        connect(box, &LeaveCommitEdit::commitRequested, this, [this, i, box] {
            const WindowHandler talking(owner());
            // The box holds a limit on its way as the unit will show it.
            const QString entered = box->text();
            // The text was copied before the box is rewritten, so writeLimit gets it as typed. An
            // entry that fails the check stays in the box as typed until the result of the commit
            // replaces it.
            if (IsValidLimit(FormatPattern00_00(entered)))
                box->showUnitValue(FormatPattern00_00(entered));
            writeLimit(this, m_limits.parts(), i, entered);
        });
    }
    // Both groups' rows from the top, so that their first rows line up.
    entryGrid->setRowStretch(entryRow, 1);
    cascadeGrid->setRowStretch(cascadeRow, 1);
    grid->addWidget(entry, 0, 0);
    grid->addWidget(cascade, 0, 1);
}

// Works from its parameters alone and reaches the page through the QPointer, because the page may
// be deleted during either co_await.
QCoro::Task<> LimitsPage::writeLimit(QPointer<LimitsPage> page, BackdoorParts p, int i, QString text)
{
    const EventPump::PersonsRoutine theirs;
    // Taken before the first co_await, so that stands() compares the session the entry was made in
    // with the one current when it is called.
    const WriteSession session = WriteSession::of(p.state);
    const ProgramState &state = p.state;
    const std::function<bool()> stands = [page, session, &state] { return page && WriteSession::of(state) == session; };
    const QString shown = co_await SetPointLimits::commit(p, Door::Awaited, i, text, stands);
    // Shown in a turn of the window's own work, behind what the person gave meanwhile.
    co_await EventPump::OwnTurn{};
    // Asked again here although commit had the same test: the page or the session may have gone
    // while this waited for its turn.
    if (stands())
        page->showLimit(i, shown);
}

void LimitsPage::showLimit(int i, const QString &text) { m_limitBoxes[size_t(i)]->showUnitValue(text); }

void LimitsPage::fillExport(ExportFields &f) const
{
    // The indices follow the order of SetPointLimitBoxes. A row moved there without a change here
    // would export a limit under another field.
    f.aspHL = m_limitBoxes[0]->text();
    f.aspLL = m_limitBoxes[1]->text();
    f.wspHL = m_limitBoxes[2]->text();
    f.wspLL = m_limitBoxes[3]->text();
    f.rhspHL = m_limitBoxes[4]->text();
    f.rhspLL = m_limitBoxes[5]->text();
    f.cwspHL = m_limitBoxes[6]->text();
    f.cwspLL = m_limitBoxes[7]->text();
}

// ---- Fault Labels -----------------------------------------------------------------------------

FaultLabelsPage::FaultLabelsPage(QWidget *window, FaultLabels &faults, QWidget *parent)
    : SettingsPage(PageFaultLabels, window, parent), m_faults(faults)
{
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("frmFL"));
    outer->addWidget(frame);
    auto *grid = new QGridLayout(frame);
    for (int i = 0; i < int(FaultLabelBoxes.size()); ++i) {
        const FaultLabelBox &b = FaultLabelBoxes[i];
        auto *box = valueBox(QLatin1String(b.name), frame);
        sizeToText(box, b.length);
        m_faultBoxes[i] = box;
        box->setAlignment(i == 0 ? Qt::AlignHCenter : Qt::AlignRight);
        // Caption and box take two rows per entry: entry 2 has its caption in row 4 and its box in
        // row 5.
        grid->addWidget(label(QLatin1String(b.caption), frame), 2 * i, 0);
        grid->addWidget(box, 2 * i + 1, 0);
        // Entry 0 is the base text and has no append label. The labels are therefore one behind
        // the boxes: box 1 stands beside lblAppend0.
        if (i > 0) {
            m_append[i - 1] = label(QString(), frame, QStringLiteral("lblAppend%1").arg(i - 1));
            grid->addWidget(m_append[i - 1], 2 * i + 1, 1);
        }
        const int length = b.length;
        // Cuts typed, pasted and program-set text alike. The setText inside raises textChanged
        // again, but the text is then exactly the permitted length, so the second call does
        // nothing. With a length of 8, a ninth character drops whatever stands last and the cursor
        // goes to the end.
        connect(box, &QLineEdit::textChanged, this, [box, length](const QString &t) {
            if (t.size() > length) {
                box->setText(t.left(length));
                box->setCursorPosition(length);
            }
        });
        connect(box, &LeaveCommitEdit::commitRequested, this, [this, i, box] {
            const WindowHandler talking(owner());
            writeLabel(this, m_faults.parts(), i, box->text(), m_faultHeld[i]);
        });
    }
    auto *def = new QPushButton(QStringLiteral("Default Settings"), frame);
    def->setObjectName(QStringLiteral("cmdDefault"));
    // Row 10 is below the boxes as long as the table has no more than five entries, since box 4
    // sits in row 9.
    grid->addWidget(def, 10, 0, Qt::AlignLeft);
    // The boxes as wide as their texts; the rest of the width stays empty at the right.
    grid->setColumnStretch(2, 1);
    connect(def, &QPushButton::clicked, this, [this] { personGives(owner(), command::cmdDefault, [this] {
        const WindowHandler talking(owner(), command::cmdDefault);
        if (!talking)
            return;
        const BusyPointer::Hold busy;
        const int taken = m_faults.RestoreFaultLabels();
        // The count splits the boxes in three. With taken = 2, boxes 0 and 1 get their default
        // texts, box 2, where the restore stopped, gets what HeldText gives, and later boxes keep
        // the text last known. If all were taken, HeldText is not called.
        for (int i = 0; i < int(FaultLabelBoxes.size()); ++i) {
            if (i < taken)
                m_faultHeld[i] = QLatin1String(FaultLabelBoxes[i].defaultText);
            else if (i == taken)
                m_faultHeld[i] = m_faults.HeldText(i, m_faultHeld[i]);
            // Done for the untouched boxes as well, so an entry typed but not committed gives way
            // to the held text.
            m_faultBoxes[i]->showUnitValue(m_faultHeld[i]);
        }
        setAppendLabels(m_faultHeld[0]);
    }); });
}

QCoro::Task<> FaultLabelsPage::writeLabel(QPointer<FaultLabelsPage> page, BackdoorParts p, int i, QString text,
                                          QString lastKnown)
{
    const EventPump::PersonsRoutine theirs;
    const WriteSession session = WriteSession::of(p.state);
    const ProgramState &state = p.state;
    const std::function<bool()> stands = [page, session, &state] { return page && WriteSession::of(state) == session; };
    // The last known text was copied when the box was committed, so a change to m_faultHeld during
    // the wait does not alter what this commit works from.
    const QString held = co_await FaultLabels::commit(p, Door::Awaited, i, text, lastKnown, stands);
    // Shown in a turn of the window's own work, behind what the person gave meanwhile.
    co_await EventPump::OwnTurn{};
    if (!stands())
        co_return;
    // Recorded together with what is shown, because the next commit of this box passes it on as
    // the last known text.
    page->m_faultHeld[size_t(i)] = held;
    page->m_faultBoxes[size_t(i)]->showUnitValue(held);
    if (i == 0)
        page->setAppendLabels(held);
}

void FaultLabelsPage::showFault(int i, const QString &text)
{
    // Leaves the append labels alone, even for box 0; showAppendLabels must follow once the base
    // text has been shown.
    m_faultHeld[size_t(i)] = text;
    m_faultBoxes[size_t(i)]->showUnitValue(m_faultHeld[size_t(i)]);
}

void FaultLabelsPage::showAppendLabels() { setAppendLabels(m_faultBoxes[0]->text()); }

void FaultLabelsPage::setAppendLabels(const QString &base)
{
    for (QLabel *l : m_append)
        l->setText(FaultAppendText(base));
}

void FaultLabelsPage::fillExport(ExportFields &f) const
{
    // Takes the texts as they stand in the boxes, not m_faultHeld, so an entry not yet committed
    // is exported as typed.
    for (size_t i = 0; i < m_faultBoxes.size(); ++i)
        f.faults[i] = m_faultBoxes[i]->text();
}

// ---- COM Test ---------------------------------------------------------------------------------

ComTestPage::ComTestPage(QWidget *window, const BackdoorParts &parts, ServiceTerminal &terminal,
                         std::function<void()> serviceFieldsAsked, QWidget *parent)
    : SettingsPage(PageComTest, window, parent), m_p(parts), m_terminal(terminal),
      m_serviceFieldsAsked(std::move(serviceFieldsAsked))
{
    auto *outer = new QVBoxLayout(this);
    auto *frame = new QWidget(this);
    frame->setObjectName(QStringLiteral("frmCT"));
    outer->addWidget(frame);
    auto *v = new QVBoxLayout(frame);
    v->addWidget(label(QStringLiteral("Direct to Tavik"), frame));
    m_txtTXD = new QLineEdit(frame);
    m_txtTXD->setObjectName(QStringLiteral("txtTXD"));
    InputGate::keysTalk(m_txtTXD); // each key goes to the unit
    m_txtTXD->installEventFilter(this);
    // The receive loop ends whenever the box loses the keyboard; a key typed into the terminal held
    // polling off until now.
    whenFocusLost(m_txtTXD, [this] {
        const WindowHandler talking(owner());
        // The receive loop is told to stop before polling starts again, so that the two do not
        // overlap on the link.
        m_terminal.EchoTerminal(false);
        startPolling(m_p.timer1());
    });
    v->addWidget(m_txtTXD);
    v->addWidget(label(QStringLiteral("Response From Tavik"), frame));
    m_lblDisplay = new QTextEdit(frame);
    m_lblDisplay->setObjectName(QStringLiteral("lblDisplay"));
    m_lblDisplay->setReadOnly(true);
    m_lblDisplay->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    m_lblDisplay->installEventFilter(this);
    v->addWidget(m_lblDisplay);
    auto *tests = new QHBoxLayout;
    auto *caption = label(QStringLiteral("Testing Commands:"), frame, QStringLiteral("lblTestCmds"));
    tests->addWidget(caption);
    addServiceField(caption);
    for (int i = 0; i < int(TestButtons.size()); ++i) {
        auto *b = new QPushButton(QLatin1String(TestButtons[i].caption), frame);
        b->setObjectName(QLatin1String(TestButtons[i].name));
        tests->addWidget(b);
        addServiceField(b);
        connect(b, &QPushButton::clicked, this, [this, b, i] { personGives(owner(), Command::of(b), [this, i, b] {
            const WindowHandler talking(owner(), Command::of(b));
            if (!talking)
                return;
            const QString shown = m_terminal.RunTestButton(i);
            // The test may outlast the window, so the display is touched only after asking whether
            // the window is still there.
            if (!talking.windowGone())
                m_lblDisplay->setPlainText(shown);
        }); });
    }
    v->addLayout(tests);
    frame->hide();
}

bool ComTestPage::eventFilter(QObject *obj, QEvent *e)
{
    // Only keys and presses are the terminal's; paints, moves and the rest pass untouched.
    const QEvent::Type type = e->type();
    if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress)
        return SettingsPage::eventFilter(obj, e);
    if (obj == m_txtTXD) {
        const WindowHandler talking(owner());
        if (type == QEvent::KeyPress) {
            // The filter runs before the box handles the key, so the text passed here does not yet
            // contain it.
            const auto change = m_terminal.KeyPressed(static_cast<QKeyEvent *>(e)->text(), m_txtTXD->text());
            showTerminalBox(change);
            // Returning true keeps the key out of the box. Otherwise the event goes on below and
            // the line edit inserts the character itself.
            if (!change.keyGoesIn)
                return true;
        } else {
            showTerminalBox(ServiceTerminal::BoxPressed(m_txtTXD->text()));
            // The person's press: it starts the loop in the order given, after the stop of an
            // earlier loop given when the box was left and before the stop of a leave given after
            // it. Its passes then run in their turn until the box loses the focus again.
            personGives(owner(), [this] {
                m_terminal.EchoTerminal(true, this, [this](const QByteArray &got) {
                    // Text is inserted at the cursor and replaces a selection, and the operator
                    // can set both in this display. Moving to the end first makes the received
                    // bytes append; the second move keeps the newest text in view.
                    m_lblDisplay->moveCursor(QTextCursor::End);
                    m_lblDisplay->insertPlainText(QString::fromLatin1(got));
                    m_lblDisplay->moveCursor(QTextCursor::End);
                });
            });
        }
    } else if (obj == m_lblDisplay && type == QEvent::KeyPress &&
               static_cast<QKeyEvent *>(e)->text() == QString(QChar(3))) {
        // Character 3 is the text of Ctrl+C. It empties the display, and returning true keeps the
        // key from the text box, so it does not copy the selection.
        m_lblDisplay->clear();
        return true;
    }
    return SettingsPage::eventFilter(obj, e);
}

void ComTestPage::showTerminalBox(const ServiceTerminal::BoxChange &change)
{
    // The order of these steps matters, as one change may ask for several: the box is emptied
    // before it turns to unseen typing, and echoShown comes after that, so it wins if both are
    // set.
    if (change.look == ServiceTerminal::BoxChange::CodeEntry)
        m_txtTXD->setStyleSheet(QStringLiteral("background-color: yellow;"));
    if (change.clear)
        m_txtTXD->clear();
    if (change.look == ServiceTerminal::BoxChange::CodeEntry)
        m_txtTXD->setEchoMode(QLineEdit::Password); // typed unseen, as any password
    else if (change.look == ServiceTerminal::BoxChange::Plain)
        m_txtTXD->setStyleSheet(QString());
    if (change.echoShown)
        m_txtTXD->setEchoMode(QLineEdit::Normal);
    // Comes after the clear, so a replacement text survives when both are asked for. An empty text
    // that is present still empties the box, unlike an absent one.
    if (change.text)
        m_txtTXD->setText(*change.text);
    if (change.showServiceFields)
        m_serviceFieldsAsked();
    // Last, so that it acts on the final text; false moves the cursor without selecting.
    if (change.cursorToEnd)
        m_txtTXD->end(false);
}

} // namespace kv
