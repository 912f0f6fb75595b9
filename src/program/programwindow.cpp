/*
 * Builds and runs the program window: a painted profile picture above an editor strip, with a
 * lower part that folds away. Widget signals are turned into controller calls, and the controller
 * answers through editorChanged, monitorChanged and similar calls that copy its state back into
 * the widgets, with m_refreshing set while the editor is refilled. Menu choices and the main
 * buttons are queued as the person's actions and guarded by a WindowHandler, so a repeated choice
 * of a running command is dropped. Showing the window queues one load; closing unloads the
 * controller and hides the window, and a later showing loads afresh.
 */
#include "program/programwindow.h"
#include "platform/eventpump.h"
#include "platform/uistyle.h"
#include "link/formnames.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "program/programprint.h"
#include "windows/leavecommitedit.h"
#include "windows/windowlife.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace kv {

namespace {

// Painting, mouse presses and icon hit tests all use this rectangle, so they agree on where a
// profile position lies.
QRectF pictureRect(const QWidget *w) { return QRectF(QPointF(0, 0), QSizeF(w->size())); }


} // namespace

// ---- pctProgram ---------------------------------------------------------------------------------

ProfilePicture::ProfilePicture(ProgramController &ctl, QWidget *parent) : QWidget(parent), m_ctl(ctl)
{
    setObjectName(QStringLiteral("pctProgram"));
    // Focus on click is what lets the picture receive Ctrl+B after it has been clicked.
    setFocusPolicy(Qt::ClickFocus);
    setFixedHeight(328);
    setMinimumWidth(592);
    setMouseTracking(true);
}

void ProfilePicture::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const MonitorState &mon = m_ctl.monitor();
    // With the scroll marker hidden, -1000 is passed as its position instead of a stale one.
    PaintProfile(p, pictureRect(this), m_ctl.drawing(), mon.scrollVisible ? mon.scrollX : -1000);
}

void ProfilePicture::mousePressEvent(QMouseEvent *e)
{
    // Sent in profile units and not in pixels, so the receiver does not depend on the picture's
    // size.
    emit pressedAt(ProfileXOfPixel(pictureRect(this), e->position().x()));
}

void ProfilePicture::mouseDoubleClickEvent(QMouseEvent *) { emit doubleClicked(); }

void ProfilePicture::keyPressEvent(QKeyEvent *e)
{
    // Only the Control bit is tested, so Ctrl+Shift+B counts as well. Other keys go to the base
    // class, which lets them travel on to the parent.
    if (e->key() == Qt::Key_B && (e->modifiers() & Qt::ControlModifier)) {
        emit ctrlB();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool ProfilePicture::event(QEvent *e)
{
    // Qt sends ShortcutOverride before it looks for a shortcut. Accepting it makes the key arrive
    // as an ordinary press, which keyPressEvent then handles.
    if (e->type() == QEvent::ShortcutOverride) {
        // Ctrl+B is the picture's own key, before the main window's that shares it.
        const auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_B && (k->modifiers() & Qt::ControlModifier)) {
            e->accept();
            return true;
        }
    }
    if (e->type() == QEvent::ToolTip) {
        auto *he = static_cast<QHelpEvent *>(e);
        const QRectF r = pictureRect(this);
        const ProfileDrawing &d = m_ctl.drawing();
        // Returns the tip of the first icon whose 9 by 9 pixel square holds the pointer, or an
        // empty string. The icon's left edge is converted from profile units, and dx then shifts
        // the square in pixels.
        auto hit = [&](const std::vector<ProfileIcon> &icons, double dx) -> QString {
            for (const ProfileIcon &i : icons) {
                const QPointF c = ProfileToPixel(r, i.left, 102);
                if (QRectF(c.x() + dx, c.y(), 9, 9).contains(he->pos()))
                    return i.toolTip;
            }
            return {};
        };
        // Hold icons are tried first. For two icons at the same position, say pixel x 200, the
        // hold square starts at 200 and the program change square at 210, so they do not overlap.
        QString tip = hit(d.holdIcons, 0);
        if (tip.isEmpty())
            tip = hit(d.pcbIcons, 10);
        // Hiding explicitly removes a tip left from an icon the pointer has since moved away from.
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(he->globalPos(), tip, this);
        return true;
    }
    return QWidget::event(e);
}

// ---- frmProgram ---------------------------------------------------------------------------------

ProgramWindow::ProgramWindow(Parts parts, QWidget *owner) : QMainWindow(owner, Qt::Window), m_ctl(parts.controller)
{
    setObjectName(formName(form::Program));
    setWindowTitle(ProgramCaption);
    // A child, so that other windows find LongTimer1 by name.
    m_ctl->setParent(this);
    // From here the controller may call this window, so nothing that triggers such a call may run
    // until the widgets exist. The last two calls of the constructor then fill them from the
    // controller's state.
    m_ctl->setView(this);
    // A turn that waited behind the window's close goes with the window.
    queueOwnWork(&m_ctl->LongTimer1(), this, [this] { monitorTick(this); });
    // A single handler spans the whole series of exchanges, so the window counts as occupied
    // between them as well as during them.
    m_ctl->onExchanges([this](bool underWay) {
        if (underWay)
            m_exchanges = std::make_unique<WindowHandler>(this);
        else
            m_exchanges.reset();
    });
    // Printing is optional: without a factory m_print stays empty, and the menu command tests for
    // that.
    if (parts.makePrint)
        m_print = parts.makePrint(*m_ctl, *this);

    auto *central = new QWidget(this);
    auto *v = new QVBoxLayout(central);
    v->setContentsMargins(2, 2, 2, 2);
    v->setSpacing(2);
    // The picture has to exist before the scale panel and the progress bar, which are its children
    // and lie on top of it.
    m_picture = new ProfilePicture(*m_ctl, central);
    v->addWidget(m_picture);
    v->addWidget(buildEditor());
    v->setSizeConstraint(QLayout::SetFixedSize); // the operator cannot resize; the layouts do
    setCentralWidget(central);

    m_scalePanel = qobject_cast<QFrame *>(buildScalePanel());
    m_pgbFile = new QProgressBar(m_picture);
    m_pgbFile->setObjectName(QStringLiteral("pgbFile"));
    m_pgbFile->setRange(0, 100);
    // Centred using the minimum width, since no layout has run yet: 592 / 4 = 148 from the left
    // and 592 / 2 = 296 wide.
    m_pgbFile->setGeometry(m_picture->minimumWidth() / 4, 164, m_picture->minimumWidth() / 2, 18);
    m_pgbFile->hide();

    buildMenus();
    connect(m_picture, &ProfilePicture::pressedAt, this, personGivesSlot(this, [this](double x) {
        m_ctl->SelectSegmentAt(x);
    }));
    connect(m_picture, &ProfilePicture::ctrlB, this, personGivesSlot(this, [this] {
        m_ctl->toggleMonitor();
    }));
    // The boxes are refilled from the scales in use, so that text abandoned with Cancel at an
    // earlier opening does not come back.
    connect(m_picture, &ProfilePicture::doubleClicked, this, [this] {
        const ProfileScales &s = m_ctl->scales();
        const std::array<float, 4> vals{s.LeftUpper, s.LeftLower, s.RightUpper, s.RightLower};
        for (size_t i = 0; i < 4; ++i)
            m_scaleBoxes[i]->resetToUnitValue(QString::number(double(vals[i])));
        m_scalePanel->show();
        m_scalePanel->raise();
    });
    // No signal has announced the initial state, so both refreshes are called by hand.
    editorChanged();
    monitorChanged();
}

// The controller is cut off from the window before the members go, so that no callback reaches a
// window half taken down. The print part is released before the controller, because it was made
// with a reference to it.
ProgramWindow::~ProgramWindow()
{
    BusyPointer::set(this, false);
    m_ctl->setView(nullptr);
    m_ctl->onExchanges(nullptr);
    m_print.reset();
    m_ctl.reset();
}

void ProgramWindow::buildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
    // The action's object name is also how the widget can be found from outside. An empty key
    // leaves the item without a shortcut.
    auto add = [this](QMenu *menu, const char *name, const QString &text, const QKeySequence &key,
                      std::function<void()> f) {
        QAction *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        if (!key.isEmpty())
            a->setShortcut(key);
        // Run after the menu has closed, never inside Qt's own handling of it (a key's or a
        // click's): it waits its turn, ahead of the windows' own work. A second choice of a
        // command that still runs is ignored.
        connect(a, &QAction::triggered, this, [this, a, f = std::move(f)] {
            // The function is copied into the queued call and not moved, because the same item can
            // be chosen again later.
            EventPump::personGives(this, [this, a, f] {
                const WindowHandler handler(this, Command::of(a));
                if (handler)
                    f();
            }, {.waitsItsTurn = true});
        });
        return a;
    };
    // A transfer is the person's action to its end: its handler lives in the routine's frame.
    auto addTransfer = [this, file](const char *name, const QString &text, const QKeySequence &key, Transfer kind) {
        QAction *a = file->addAction(text);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        // No handler is taken in this lambda: transfer is a coroutine, and a local handler would
        // end at its first suspension while the transfer was still running.
        connect(a, &QAction::triggered, this, [this, a, kind] {
            // Chosen again while the transfer runs: ignored as it is given, not run after it.
            if (WindowLife::of(this)->busyCommands().contains(Command::of(a)))
                return;
            EventPump::personGives(this, [this, a, kind] { transfer(this, a, kind); }, {.waitsItsTurn = true});
        });
    };
    // Open Profile is the Upload kind and leads to openProfile; Save Profile is Download and leads
    // to saveProfile.
    addTransfer("cmdOpen", QStringLiteral("&Open Profile"), QKeySequence(Qt::CTRL | Qt::Key_O), Transfer::Upload);
    addTransfer("cmdSave", QStringLiteral("&Save Profile"), QKeySequence(Qt::CTRL | Qt::Key_S), Transfer::Download);
    add(file, "cmdPrint", QStringLiteral("&Print Profile"), QKeySequence(Qt::CTRL | Qt::Key_P), [this] {
        if (m_print)
            m_print->PrintProfile(this);
    });
    file->addSeparator();
    // Leaves through close(), so the questions and the write-back in closeEvent apply here too.
    add(file, "cmdExit", QStringLiteral("E&xit"), QKeySequence(), [this] { close(); });
    QMenu *profile = menuBar()->addMenu(QStringLiteral("&Profile"));
    add(profile, "cmdDefault", QStringLiteral("Write Default Profile to Tavik"), QKeySequence(),
        [this] { m_ctl->WriteDefaultProfile(); });
    QMenu *graph = menuBar()->addMenu(QStringLiteral("&Graph"));
    add(graph, "cmdProperties", QStringLiteral("Properties"), QKeySequence(), [this] {
        m_scalePanel->show();
        m_scalePanel->raise();
    });
    // Kept so that setLayoutMode can hide these menus together with the picture.
    m_layoutMenus = {file->menuAction(), profile->menuAction(), graph->menuAction()};
}

QWidget *ProgramWindow::buildScalePanel()
{
    auto *panel = new QFrame(m_picture);
    panel->setObjectName(QStringLiteral("PctDisplay"));
    panel->setFrameShape(QFrame::Box);
    panel->setAutoFillBackground(true);
    auto *g = new QGridLayout(panel);
    g->addWidget(new QLabel(QStringLiteral("Change Display Scale"), panel), 0, 0, 1, 3);
    // The order left upper, left lower, right upper, right lower is shared by the names, the
    // labels, m_scaleBoxes and the values read and written below. Changing it in one place would
    // mix up the scales.
    const char *names[4] = {"txtLeftUpper", "txtLeftLower", "txtRightUpper", "txtRightLower"};
    const QString labels[4] = {QStringLiteral("Left upper"), QStringLiteral("Left lower"), QStringLiteral("Right upper"),
                               QStringLiteral("Right lower")};
    for (int i = 0; i < 4; ++i) {
        // The graph's own scale, taken by Set: nothing of it reaches the unit.
        m_scaleBoxes[size_t(i)] = new LeaveCommitEdit(QLatin1String(names[i]), panel);
        // The first two boxes fill the left column pair and the others the right. For example, i =
        // 2 (right upper) gets row 1, with its label in column 2 and its box in column 3.
        g->addWidget(new QLabel(labels[i], panel), 1 + i % 2, i < 2 ? 0 : 2);
        g->addWidget(m_scaleBoxes[size_t(i)], 1 + i % 2, i < 2 ? 1 : 3);
    }
    m_chkLeft = new QCheckBox(QStringLiteral("Show Gridlines"), panel);
    m_chkLeft->setObjectName(QStringLiteral("chkLeft"));
    m_chkLeft->setChecked(true);
    m_chkRight = new QCheckBox(QStringLiteral("Show Gridlines"), panel);
    m_chkRight->setObjectName(QStringLiteral("chkRight"));
    g->addWidget(m_chkLeft, 3, 1);
    g->addWidget(m_chkRight, 3, 3);
    auto *set = new QPushButton(QStringLiteral("&Set"), panel);
    set->setObjectName(QStringLiteral("cmdSetGraph"));
    auto *cancel = new QPushButton(QStringLiteral("&Cancel"), panel);
    cancel->setObjectName(QStringLiteral("cmdCancel"));
    g->addWidget(set, 4, 1);
    g->addWidget(cancel, 4, 3);
    connect(cancel, &QPushButton::clicked, panel, &QWidget::hide);
    connect(set, &QPushButton::clicked, this, [this] {
        // A reference to the controller's own scales, so the values read back after
        // TakeDisplayScale are the ones it has just taken.
        ProfileScales &s = m_ctl->scales();
        s.gridLeft = m_chkLeft->isChecked();
        s.gridRight = m_chkRight->isChecked();
        // Checked first: a refused value leaves the panel open with what was typed, to be corrected.
        if (!m_ctl->TakeDisplayScale({m_scaleBoxes[0]->text(), m_scaleBoxes[1]->text(), m_scaleBoxes[2]->text(),
                                      m_scaleBoxes[3]->text()}))
            return;
        // The boxes are rewritten with the numbers as stored, which may be formatted differently
        // from what was typed.
        const std::array<float, 4> vals{s.LeftUpper, s.LeftLower, s.RightUpper, s.RightLower};
        for (size_t i = 0; i < 4; ++i)
            m_scaleBoxes[i]->resetToUnitValue(QString::number(double(vals[i])));
        m_scalePanel->hide();
        m_ctl->DrawProfile(0);
    });
    // The panel is not in a layout of the picture, so it has to be sized and placed by hand.
    panel->adjustSize();
    panel->move(120, 60);
    panel->hide();
    return panel;
}

QWidget *ProgramWindow::buildEditor()
{
    // Created without a parent; adding it to the window's layout gives it one.
    auto *frame = new QFrame;
    frame->setObjectName(QStringLiteral("Frame1"));
    auto *outer = new QVBoxLayout(frame);
    outer->setContentsMargins(2, 2, 2, 2);

    // Top strip: segment, duration, set points, navigation, run controls and read-outs.
    m_strip = new QWidget(frame);
    auto *strip = new QGridLayout(m_strip);
    strip->setContentsMargins(0, 0, 0, 0);
    auto label = [](const QString &t, QWidget *parent, const char *name = nullptr) {
        auto *l = new QLabel(t, parent);
        if (name)
            l->setObjectName(QLatin1String(name));
        return l;
    };
    // The segment's boxes: typing marks the segment as being edited (the monitor leaves the
    // editor alone); leaving a box completes and formats what was typed; Set writes the segment.
    auto box = [this](const char *name, QWidget *parent, int width) {
        auto *e = new LeaveCommitEdit(QLatin1String(name), parent);
        e->setFixedWidth(width);
        // The tolerance belongs to the hold setting, not to the segment's line, so typing there
        // does not set EditingSegment.
        const bool segmentBox = QLatin1String(name) != QLatin1String("txtTolerance");
        connect(e, &LeaveCommitEdit::typed, this, [this, segmentBox] {
            if (segmentBox)
                m_ctl->EditingSegment = true;
        });
        // Dropping an entry ends the editing state without boxLeft, so the monitor may update the
        // editor again.
        connect(e, &LeaveCommitEdit::entryDropped, this, [this, segmentBox] {
            if (segmentBox)
                m_ctl->EditingSegment = false;
        });
        // A refresh can move or replace text; without the m_refreshing test that could be taken
        // for the operator leaving the box.
        connect(e, &LeaveCommitEdit::commitRequested, this, [this, e] {
            if (!m_refreshing)
                boxLeft(e);
        });
        return e;
    };
    strip->addWidget(label(QStringLiteral("Segment"), m_strip), 0, 0);
    m_lblSegment = label(QStringLiteral("00"), m_strip, "lblSegment");
    strip->addWidget(m_lblSegment, 1, 0);
    strip->addWidget(label(QStringLiteral("Duration"), m_strip), 0, 1, 1, 3);
    m_txth = box("txth", m_strip, 28);
    m_txtm = box("txtm", m_strip, 28);
    m_txts = box("txts", m_strip, 28);
    // textEdited is emitted for the operator's changes and not for setText, so correcting the text
    // in the handler does not start it again.
    for (LeaveCommitEdit *d : {m_txth, m_txtm, m_txts}) {
        // The range clamp, on every change the operator makes (typing or pasting).
        connect(d, &QLineEdit::textEdited, this, [this, d] {
            bool notice = false;
            const QString t = d == m_txth ? ClampHoursText(d->text(), &notice) : ClampMinSecText(d->text());
            // The text is set only when it differs, because setText would move the cursor to the
            // end at each keystroke.
            if (t != d->text())
                d->setText(t);
            // Shown after the box has been corrected, so the clamped value is already in place
            // while the message is open. Only the hours clamp can ask for it.
            if (notice)
                MsgBox(m_ctl->dialogs(), DurationNotice, Msg::Information, QStringLiteral("Duration"));
        });
    }
    strip->addWidget(m_txth, 1, 1);
    strip->addWidget(m_txtm, 1, 2);
    strip->addWidget(m_txts, 1, 3);
    strip->addWidget(label(QStringLiteral("ramp to"), m_strip), 0, 4, 1, 2);
    strip->addWidget(label(QStringLiteral("Air sp"), m_strip), 2, 4);
    m_lblCh2 = label(QStringLiteral("Ch2 sp"), m_strip, "lblCh2");
    strip->addWidget(m_lblCh2, 2, 5);
    m_txtAIRsp = box("txtAIRsp", m_strip, 56);
    m_txtRhSp = box("txtRhSp", m_strip, 56);
    strip->addWidget(m_txtAIRsp, 1, 4);
    strip->addWidget(m_txtRhSp, 1, 5);
    auto *prev = new QPushButton(QStringLiteral("<< Prev"), m_strip);
    prev->setObjectName(QStringLiteral("cmdPrevious"));
    auto *next = new QPushButton(QStringLiteral("Next >>"), m_strip);
    next->setObjectName(QStringLiteral("cmdNext"));
    auto *set = new QPushButton(QStringLiteral("Set"), m_strip);
    set->setObjectName(QStringLiteral("cmdSet"));
    strip->addWidget(prev, 1, 6);
    strip->addWidget(next, 1, 7);
    strip->addWidget(set, 1, 8);
    m_cmdinit = new QPushButton(QStringLiteral("Initialize"), m_strip);
    m_cmdinit->setObjectName(QStringLiteral("cmdinit"));
    m_cmdgo = new QPushButton(QStringLiteral("Run"), m_strip);
    m_cmdgo->setObjectName(QStringLiteral("cmdgo"));
    m_shpON = label(QString(), m_strip, "shpON");
    m_shpON->setFixedSize(16, 16);
    strip->addWidget(m_cmdinit, 0, 9);
    strip->addWidget(m_cmdgo, 1, 9);
    strip->addWidget(m_shpON, 1, 10);
    m_lblCurSeg = label(QString(), m_strip, "lblCurSeg");
    m_lblCurTime = label(QString(), m_strip, "lblCurTime");
    m_lblCurASP = label(QString(), m_strip, "lblCurASP");
    m_lblCh2lbl = label(QStringLiteral(" Rh sp"), m_strip, "lblCh2lbl");
    m_lblCurCH2SP = label(QString(), m_strip, "lblCurCH2SP");
    m_lblCurMode = label(QString(), m_strip, "lblCurMode");
    strip->addWidget(label(QStringLiteral("Seg"), m_strip), 0, 11);
    strip->addWidget(m_lblCurSeg, 1, 11);
    strip->addWidget(label(QStringLiteral("Time left"), m_strip), 0, 12);
    strip->addWidget(m_lblCurTime, 1, 12);
    strip->addWidget(label(QStringLiteral("Air sp"), m_strip), 0, 13);
    strip->addWidget(m_lblCurASP, 1, 13);
    strip->addWidget(m_lblCh2lbl, 0, 14);
    strip->addWidget(m_lblCurCH2SP, 1, 14);
    strip->addWidget(m_lblCurMode, 2, 11, 1, 4);
    m_cmdUp = new QToolButton(m_strip);
    m_cmdUp->setObjectName(QStringLiteral("cmdUp"));
    m_cmdUp->setArrowType(Qt::UpArrow);
    m_cmdDown = new QToolButton(m_strip);
    m_cmdDown->setObjectName(QStringLiteral("cmdDown"));
    m_cmdDown->setArrowType(Qt::DownArrow);
    strip->addWidget(m_cmdUp, 0, 15);
    strip->addWidget(m_cmdDown, 1, 15);
    outer->addWidget(m_strip);

    // Lower part: program change, hold and standby, loop.
    m_lower = new QWidget(frame);
    auto *lower = new QGridLayout(m_lower);
    lower->setContentsMargins(0, 0, 0, 0);
    const char *outNames[3] = {"chkOut1", "chkOut2", "chkOut3"};
    for (int i = 0; i < 3; ++i) {
        m_chkOut[size_t(i)] = new QCheckBox(QStringLiteral("Aux. Output %1").arg(i + 1), m_lower);
        m_chkOut[size_t(i)]->setObjectName(QLatin1String(outNames[i]));
        lower->addWidget(m_chkOut[size_t(i)], i, 0);
        // clicked is not emitted by setChecked, so refreshing the boxes from the controller does
        // not come back as an operator's choice. The same holds for the other check boxes and
        // radio buttons here.
        connect(m_chkOut[size_t(i)], &QCheckBox::clicked, this, personGivesSlot(this, [this] {
            // All three boxes are copied, not just the one clicked, so clickOutput works from the
            // complete set of outputs.
            for (size_t k = 0; k < 3; ++k)
                m_ctl->editor().chkOut[k] = m_chkOut[k]->isChecked();
            m_ctl->clickOutput();
        }));
    }
    // The position in this list is the option number passed to clickModeOption and held in
    // optModeChange, so the texts cannot be reordered alone.
    const QString modes[6] = {QStringLiteral("No Change"),     QStringLiteral("To Rh Cascade"), QStringLiteral("To Two Temp"),
                              QStringLiteral("To Dry Mode"),   QStringLiteral("To Slow Damper"),
                              QStringLiteral("To Temp Only")};
    // Radio buttons with the same parent exclude one another. This separate box keeps the mode
    // options from clearing the channel choice.
    auto *modeBox = new QWidget(m_lower);
    auto *modeGrid = new QGridLayout(modeBox);
    modeGrid->setContentsMargins(0, 0, 0, 0);
    for (int k = 0; k < 6; ++k) {
        m_optModeChange[size_t(k)] = new QRadioButton(modes[k], modeBox);
        m_optModeChange[size_t(k)]->setObjectName(QStringLiteral("optModeChange%1").arg(k));
        // Fills column by column: options 0 to 2 in the first and 3 to 5 in the second, so option
        // 4 lands in row 1, column 1.
        modeGrid->addWidget(m_optModeChange[size_t(k)], k % 3, k / 3);
        connect(m_optModeChange[size_t(k)], &QRadioButton::clicked, this, personGivesSlot(this, [this, k] {
            m_ctl->clickModeOption(k);
        }));
    }
    lower->addWidget(modeBox, 0, 1, 3, 1);
    auto *pcCaption = label(QStringLiteral("PROGRAM CHANGE"), m_lower);
    pcCaption->setToolTip(
        QStringLiteral("Uses the Tavik Program Change option to activate auxiliary outputs and change modes."));
    lower->addWidget(pcCaption, 0, 2);
    m_lblPCB = label(QStringLiteral("XX"), m_lower, "lblPCB");
    m_lblPCB->setToolTip(pcCaption->toolTip());
    lower->addWidget(m_lblPCB, 1, 2);

    m_chkHold = new QCheckBox(QStringLiteral("Hold For Control"), m_lower);
    m_chkHold->setObjectName(QStringLiteral("chkHold"));
    m_optChannel[0] = new QRadioButton(QStringLiteral("Air Temp"), m_lower);
    m_optChannel[0]->setObjectName(QStringLiteral("optChannel0"));
    m_optChannel[1] = new QRadioButton(QStringLiteral("Ch2"), m_lower);
    m_optChannel[1]->setObjectName(QStringLiteral("optChannel1"));
    m_optChannel[0]->setChecked(true);
    auto *chanBox = new QWidget(m_lower);
    auto *chanRow = new QHBoxLayout(chanBox);
    chanRow->setContentsMargins(0, 0, 0, 0);
    // Adding the buttons to this row moves them from m_lower into chanBox, which makes them an
    // exclusive pair of their own.
    chanRow->addWidget(m_optChannel[0]);
    chanRow->addWidget(m_optChannel[1]);
    m_txtTolerance = box("txtTolerance", m_lower, 48);
    m_lblCTunit = label(QStringLiteral("C"), m_lower, "lblCTunit");
    m_chkStandby = new QCheckBox(QStringLiteral("Go to Standby Mode this segment"), m_lower);
    m_chkStandby->setObjectName(QStringLiteral("chkStandby"));
    lower->addWidget(m_chkHold, 0, 3);
    lower->addWidget(chanBox, 1, 3);
    auto *tolRow = new QWidget(m_lower);
    auto *tol = new QHBoxLayout(tolRow);
    tol->setContentsMargins(0, 0, 0, 0);
    tol->addWidget(label(QStringLiteral("Control Tolerance (+/-):"), tolRow));
    tol->addWidget(m_txtTolerance);
    tol->addWidget(m_lblCTunit);
    lower->addWidget(tolRow, 2, 3);
    lower->addWidget(m_chkStandby, 3, 3);
    connect(m_chkHold, &QCheckBox::clicked, this, personGivesSlot(this, [this](bool on) {
        m_ctl->clickHold(on);
    }));
    connect(m_chkStandby, &QCheckBox::clicked, this, personGivesSlot(this, [this](bool on) {
        m_ctl->clickStandby(on);
    }));
    for (const bool ch2 : {false, true})
        connect(m_optChannel[ch2 ? 1 : 0], &QRadioButton::clicked, this, personGivesSlot(this, [this, ch2] {
            m_ctl->clickChannel(ch2);
        }));

    auto *loopBox = new QWidget(m_lower);
    auto *loop = new QGridLayout(loopBox);
    loop->setContentsMargins(0, 0, 0, 0);
    loop->addWidget(label(QStringLiteral("LOOP"), loopBox), 0, 0, 1, 3);
    m_cmbStart = new QComboBox(loopBox);
    m_cmbStart->setObjectName(QStringLiteral("cmbStart"));
    m_cmbFrom = new QComboBox(loopBox);
    m_cmbFrom->setObjectName(QStringLiteral("cmbFrom"));
    m_cmbTo = new QComboBox(loopBox);
    m_cmbTo->setObjectName(QStringLiteral("cmbTo"));
    int col = 0;
    for (auto [cmb, text] : {std::pair{m_cmbStart, QStringLiteral("Start")}, std::pair{m_cmbFrom, QStringLiteral("From")},
                             std::pair{m_cmbTo, QStringLiteral("To")}}) {
        loop->addWidget(label(text, loopBox), 1, col);
        loop->addWidget(cmb, 2, col++);
        // The loop goes to the panel when the operator leaves the list inside the window.
        whenLeftInsideWindow(cmb, [this] {
            // Leaving a list sends nothing during a refresh, or before the program has been read,
            // when the lists do not yet show the panel's loop.
            if (m_refreshing || !m_loaded || !m_ctl)
                return;
            const WindowHandler handler(this);
            m_ctl->loopBoxLeft();
        });
        // Choosing an entry changes only the model; the panel gets the loop later, when the list
        // is left. activated comes from the operator and not from setCurrentIndex, so a refresh
        // does not write back. An empty list has index -1, which is stored as 0.
        connect(cmb, &QComboBox::activated, this, [this] {
            m_ctl->model().Start = std::max(0, m_cmbStart->currentIndex());
            m_ctl->model().From = std::max(0, m_cmbFrom->currentIndex());
            m_ctl->model().To = std::max(0, m_cmbTo->currentIndex());
        });
    }
    lower->addWidget(loopBox, 0, 4, 3, 1);
    m_cmdUp2 = new QToolButton(m_lower);
    m_cmdUp2->setObjectName(QStringLiteral("cmdUp2"));
    m_cmdUp2->setArrowType(Qt::UpArrow);
    m_cmdDown2 = new QToolButton(m_lower);
    m_cmdDown2->setObjectName(QStringLiteral("cmdDown2"));
    m_cmdDown2->setArrowType(Qt::DownArrow);
    lower->addWidget(m_cmdUp2, 0, 5);
    lower->addWidget(m_cmdDown2, 1, 5);
    m_cmdDown2->hide();
    outer->addWidget(m_lower);
    // The lower part starts folded away; the down button on the strip opens it.
    m_lower->hide();

    // The editor's buttons are one command: a press while a segment is read or written is ignored.
    for (const bool forward : {false, true})
        connect(forward ? next : prev, &QPushButton::clicked, this, [this, forward] {
            // Shift is read at the moment of the click, because the queued action may run after
            // the key has been released.
            const bool shift = QApplication::keyboardModifiers() & Qt::ShiftModifier;
            personGives(this, command::segment, [this, forward, shift] {
                const WindowHandler handler(this, command::segment);
                if (handler)
                    m_ctl->MoveEditor(forward, shift);
            });
        });
    // Shares command::segment with Prev and Next, so a write and a move of the editor cannot
    // overlap.
    connect(set, &QPushButton::clicked, this, [this] { personGives(this, command::segment, [this] {
        const WindowHandler handler(this, command::segment);
        if (!handler)
            return;
        // Taken from the boxes first, because WriteSegment works from the editor state and not
        // from the widgets.
        readPcSide();
        m_ctl->WriteSegment();
    }); });
    connect(m_cmdinit, &QPushButton::clicked, this, [this] { personGives(this, command::cmdinit, [this] {
        const WindowHandler handler(this, command::cmdinit);
        if (handler)
            m_ctl->InitializeProfile();
    }); });
    connect(m_cmdgo, &QPushButton::clicked, this, [this] { personGives(this, command::cmdgo, [this] {
        const WindowHandler handler(this, command::cmdgo);
        if (handler)
            m_ctl->ClickGo();
    }); });
    // Up hides the picture and leaves the strip alone. Down opens the lower part and Up2 folds it,
    // both keeping the picture as it is. Down2 brings the picture back and folds the lower part.
    connect(m_cmdUp, &QToolButton::clicked, this, [this] { setLayoutMode(false, false); });
    connect(m_cmdDown, &QToolButton::clicked, this, [this] { setLayoutMode(m_graphLayout, true); });
    connect(m_cmdUp2, &QToolButton::clicked, this, [this] { setLayoutMode(m_graphLayout, false); });
    connect(m_cmdDown2, &QToolButton::clicked, this, [this] { setLayoutMode(true, false); });
    return frame;
}

// Applies one of four arrangements from two flags. The picture and menus follow `graph` and the
// lower part follows `expanded`. From the strip alone, Down leads to the lower part, where Down2
// is visible and restores the picture, so no arrangement is a dead end.
void ProgramWindow::setLayoutMode(bool graph, bool expanded)
{
    m_graphLayout = graph;
    m_expanded = expanded;
    m_picture->setVisible(graph);
    m_lower->setVisible(expanded);
    for (QAction *a : m_layoutMenus)
        a->setVisible(graph);
    m_cmdUp->setVisible(graph && !expanded);
    m_cmdDown->setVisible(!expanded);
    m_cmdDown2->setVisible(!graph && expanded);
    m_cmdUp2->setVisible(expanded);
}

// Copies the texts as they stand, without completing or checking them. Check boxes and radio
// buttons are not included.
void ProgramWindow::readPcSide()
{
    EditorState &ed = m_ctl->editor();
    ed.txth = m_txth->text();
    ed.txtm = m_txtm->text();
    ed.txts = m_txts->text();
    ed.txtAIRsp = m_txtAIRsp->text();
    ed.txtRhSp = m_txtRhSp->text();
    ed.txtTolerance = m_txtTolerance->text();
}

void ProgramWindow::boxLeft(LeaveCommitEdit *box)
{
    const WindowHandler handler(this);
    EditorState &ed = m_ctl->editor();
    if (box == m_txtTolerance) {
        // The hold box and channel are copied along with the text, so toleranceLeft sees all three
        // as the operator has them on screen.
        ed.txtTolerance = box->text();
        ed.chkHold = m_chkHold->isChecked();
        ed.holdCh2 = m_optChannel[1]->isChecked();
        m_ctl->toleranceLeft();
        return;
    }
    // Cleared before formatting: from here on, the box counts as finished and the monitor may use
    // the editor again.
    m_ctl->EditingSegment = false;
    QString t = box->text();
    // The flag is true for seconds and minutes and false for hours, so hours are completed by a
    // different rule.
    if (box == m_txth || box == m_txts)
        t = FinishDurationText(t, box == m_txts);
    else if (box == m_txtm)
        t = FinishDurationText(t, true);
    else
        t = FinishSetPointText(t);
    // The completed text goes into the box first, because readPcSide takes the editor state from
    // the boxes.
    box->showUnitValue(t);
    readPcSide();
}

// ---- What the controller shows --------------------------------------------------------------------

void ProgramWindow::editorChanged()
{
    // Held until the last combo box is set, so that handlers for leaving a box or list ignore
    // changes made here.
    m_refreshing = true;
    const EditorState &ed = m_ctl->editor();
    m_lblSegment->setText(ed.lblSegment);
    // What the operator is typing into a box stays there until it is left.
    for (auto [w, t] : {std::pair{m_txth, ed.txth}, std::pair{m_txtm, ed.txtm}, std::pair{m_txts, ed.txts},
                        std::pair{m_txtAIRsp, ed.txtAIRsp}, std::pair{m_txtRhSp, ed.txtRhSp},
                        std::pair{m_txtTolerance, ed.txtTolerance}})
        w->showUnitValue(t);
    m_lblPCB->setText(ed.lblPCB);
    m_lblCh2->setText(ed.lblCh2);
    for (size_t i = 0; i < 3; ++i)
        m_chkOut[i]->setChecked(ed.chkOut[i]);
    // The clamp keeps the index inside the six buttons: -1 selects the first and 7 the last.
    // Checking one button clears the others in its group.
    m_optModeChange[size_t(std::clamp(ed.optModeChange, 0, 5))]->setChecked(true);
    m_chkHold->setChecked(ed.chkHold);
    m_optChannel[ed.holdCh2 ? 1 : 0]->setChecked(true);
    m_chkStandby->setChecked(ed.chkStandby);
    const ProgramModel &m = m_ctl->model();
    for (QComboBox *c : {m_cmbStart, m_cmbFrom, m_cmbTo}) {
        // The lists are rebuilt only when the segment count has changed, so an ordinary refresh
        // leaves their entries alone. A count of 39 gives entries for 0 to 38.
        if (c->count() != m.SegmentCount) {
            c->clear();
            for (int i = 0; i < m.SegmentCount; ++i)
                c->addItem(TwoDigits(i));
        }
    }
    // Set after any rebuilding, because clear() drops the current index.
    m_cmbStart->setCurrentIndex(m.Start);
    m_cmbFrom->setCurrentIndex(m.From);
    m_cmbTo->setCurrentIndex(m.To);
    m_refreshing = false;
}

void ProgramWindow::graphChanged() { m_picture->update(); }

void ProgramWindow::monitorChanged()
{
    const MonitorState &mon = m_ctl->monitor();
    m_lblCurSeg->setText(mon.lblCurSeg);
    m_lblCurTime->setText(mon.lblCurTime);
    m_lblCurASP->setText(mon.lblCurASP);
    m_lblCurCH2SP->setText(mon.lblCurCH2SP);
    m_lblCurMode->setText(mon.lblCurMode);
    m_lblCh2lbl->setText(mon.lblCh2lbl);
    m_lblCTunit->setText(mon.lblCTunit);
    m_cmdgo->setText(mon.cmdgo);
    // A solid lamp is green: in blue-green-red order 0xFF00 has only the green byte set. Otherwise
    // the colour comes from the monitor state.
    const QColor fill = mon.lampSolid ? colorFromBgr(0xFF00) : colorFromBgr(mon.lampBack);
    // A radius of 8 on the 16 by 16 label turns it into a circle.
    m_shpON->setStyleSheet(QStringLiteral("border-radius: 8px; background: %1;").arg(fill.name()));
    // The picture draws the scroll marker from the same monitor state, so it has to be repainted
    // as well.
    m_picture->update();
}

void ProgramWindow::captionChanged() { setWindowTitle(m_ctl->caption()); }

void ProgramWindow::setBusy(bool busy)
{
    BusyPointer::set(this, busy);
}

void ProgramWindow::setProgress(int percent)
{
    // A negative value hides the bar, while 0 shows it empty; a run therefore starts with 0 and
    // ends with -1.
    m_pgbFile->setVisible(percent >= 0);
    if (percent >= 0)
        m_pgbFile->setValue(percent);
}

// ---- Loading and closing --------------------------------------------------------------------------

void ProgramWindow::showEvent(QShowEvent *e)
{
    QMainWindow::showEvent(e);
    if (m_unloaded) {
        // Shown again after its close, before the kill timer released it (the kill stops at the
        // showing): a new showing, which reads the program anew.
        m_unloaded = false;
        m_loaded = false;
        m_loadStarted = false;
    }
    // Qt can send a show event more than once for the same window, for example when it is
    // restored. The flag keeps that from starting a second load.
    if (!m_loadStarted) {
        m_loadStarted = true;
        // Not from a zero timer: that would fire inside whatever exchange waits next, where the
        // reads are refused and the unit looks like one that runs no programs.
        EventPump::queueOwnWork(this, [this] { Load(); });
    }
}

// The returned task is not kept. A QCoro task starts at once and runs on without its handle.
void ProgramWindow::Load() { load(this); }

// The window is held by a QPointer because it can be destroyed while the opening waits. It must be
// tested before it is used after the await.
QCoro::Task<> ProgramWindow::load(QPointer<ProgramWindow> w)
{
    const WindowHandler handler(w);
    const bool opened = co_await w->m_ctl->open(Door::Awaited);
    if (!w)
        co_return;
    if (opened) {
        // m_loaded is set only after a successful opening. It enables sending the loop when a list
        // is left, and the questions asked on closing.
        w->m_loaded = true;
        w->editorChanged();
        co_return;
    }
    // Reached when the panel runs no programs, its loop line did not fit, or the window closed
    // meanwhile. In the last case unloadSelf finds m_unloaded set and does nothing.
    w->unloadSelf();
}

QCoro::Task<> ProgramWindow::writeLimitsBack(QPointer<ProgramWindow> w)
{
    // Goes out after the close has acted, without holding it; the window waits for its end.
    const WindowHandler handler(w);
    // Nothing of the window is used after this await, so the pointer needs no second test.
    co_await w->m_ctl->writeSetPointLimits(Door::Awaited);
}

QCoro::Task<> ProgramWindow::monitorTick(QPointer<ProgramWindow> w)
{
    // A tick that comes while the last one's reads are still out makes no second run of them.
    // Nothing of the window waits for it: a close lets the window go at once, and the reads stop
    // at the next one (the routine asks its lease).
    if (w->m_monitoring)
        co_return;
    // Set before the await, so a tick arriving during the reads already sees it. It is cleared
    // only if the window still exists.
    w->m_monitoring = true;
    co_await w->m_ctl->monitorProgram(Door::Awaited);
    if (w)
        w->m_monitoring = false;
}

QCoro::Task<> ProgramWindow::transfer(QPointer<ProgramWindow> w, QAction *a, Transfer kind)
{
    // A second choice of the item while the transfer runs or waits is ignored.
    const WindowHandler handler(w, Command::of(a));
    if (!handler)
        co_return;
    // What the person gives meanwhile runs after it; the window's Esc and close box end it at
    // its next exchange.
    const EventPump::AwaitedAction action;
    if (kind == Transfer::Download)
        co_await w->m_ctl->saveProfile(Door::Awaited);
    else
        co_await w->m_ctl->openProfile(Door::Awaited);
}

void ProgramWindow::unloadSelf()
{
    // Makes unloading happen once per showing. The flag is set before Unload and hide, so a call
    // that comes back here during either returns at once.
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_ctl->Unload();
    hide();
}

void ProgramWindow::closeEvent(QCloseEvent *e)
{
    // A window that has already been unloaded is let go without asking again or writing the limits
    // again.
    if (m_unloaded) {
        e->accept();
        return;
    }
    // A window that never finished loading has no program to ask about, so it skips the write-back
    // and the question.
    if (m_loaded) {
        if (m_ctl->limitsToWriteBack())
            writeLimitsBack(this);
        if (!m_ctl->askToClose()) {
            // Ignoring the event keeps the window open and loaded, so m_unloaded must not be set
            // before this point.
            e->ignore();
            return;
        }
    }
    // Unloads before accepting, so the controller has stopped its work by the time Qt completes
    // the close.
    unloadSelf();
    e->accept();
}

} // namespace kv
