#include "advanced/advancedsettingswindow.h"
#include "windows/named.h"
#include "link/formnames.h"

#include "platform/appinfo.h"
#include "platform/clock.h"
#include "windows/leavecommitedit.h"
#include "windows/toolwindow.h"
#include "link/controllermemory.h"
#include "link/conversions.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "platform/eventpump.h"
#include "link/linkinterfaces.h"
#include "platform/paths.h"
#include "link/programstate.h"
#include "platform/sampletimer.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "windows/toolwindow.h"
#include "windows/windowlife.h"
#include "platform/pollingoff.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTextEdit>
#include <QVBoxLayout>
#include <vector>

namespace kv {

namespace {

constexpr int KillMeSeconds = 300;
constexpr qint64 ProbeLimitMs = 5000;

// A value box of the window, as wide as the values it holds.
LeaveCommitEdit *valueBox(const QString &name, QWidget *parent)
{
    auto *box = new LeaveCommitEdit(name, parent);
    sizeToValue(box);
    return box;
}

} // namespace

AdvancedSettingsWindow::AdvancedSettingsWindow(const BackdoorParts &parts, UnitIdentifier *identifier, Hooks hooks,
                                               QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint),
      m_p(parts), m_identifier(identifier), m_hooks(std::move(hooks)),
      m_options(m_hooks.options ? *m_hooks.options : m_plainOptions), m_limits(m_p),
      m_bits(m_p, parts.services.dialogs), m_refresh(m_p), m_values(m_p, parts.services.dialogs, identifier),
      m_faults(m_p, parts.services.dialogs, m_values),
      m_programOptions(m_options, parts.services.settings, parts.audit, parts.services.dialogs),
      m_terminal(m_p, m_s, m_hooks.rawLink, serviceAccessCode(parts.services.settings)),
      m_tune(m_p, parts.services.dialogs, m_values), m_cal(m_p, m_s, m_hooks.calibration), m_export(m_p)
{
    hooks::report("AdvancedSettingsWindow", m_hooks.missing());
    setObjectName(form::Backdoor);
    setWindowTitle(QStringLiteral("Advanced Settings"));
    buildPages();
    openingSequence();
}

AdvancedSettingsWindow::~AdvancedSettingsWindow()
{
    // A refresh or a terminal loop still running stops at its next check.
    m_s.CancelForm = true;
    // QWidget's own destructor hides the window, which takes the focus from a box; by then this
    // window's members are gone, so no box may commit into them.
    const QList<QWidget *> children = findChildren<QWidget *>();
    for (QWidget *w : children)
        w->disconnect(this);
}

QString AdvancedSettingsWindow::FormatStr(QString &tranString) { return kv::FormatStr(tranString); }

// ---- Building ---------------------------------------------------------------------------------

void AdvancedSettingsWindow::buildPages()
{
    auto *outer = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("TabStrip1"));
    m_tabs->setFocusPolicy(Qt::StrongFocus);
    // A tab as wide as its caption, also when only "Security" is left.
    m_tabs->setExpanding(false);
    for (const char *caption : BackdoorTabCaptions)
        m_tabs->addTab(QLatin1String(caption));
    m_tabs->installEventFilter(this);
    outer->addWidget(m_tabs);
    m_stack = new QStackedWidget(this);
    // On a small screen the pages scroll rather than push the window off it.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_stack);
    outer->addWidget(m_scroll);
    for (int i = 0; i < BackdoorPageCount; ++i) {
        auto *page = new QWidget(m_stack);
        page->setObjectName(QStringLiteral("ChoiceFrame%1").arg(i));
        page->installEventFilter(this);
        if (i == PageSecurity || i == PageUserAccess)
            new QVBoxLayout(page); // filled by the user pages' owner
        m_stack->addWidget(page);
        m_pages[i] = page;
    }
    buildSetupPage(m_pages[PageSetup]);
    buildLimitsPage(m_pages[PageSpLimits]);
    buildFaultPage(m_pages[PageFaultLabels]);
    buildComTestPage(m_pages[PageComTest]);
    buildTunePage(m_pages[PageTuneMenu], false);
    buildTunePage(m_pages[PageTuneMenu2], true);
    buildCalibrationPage(m_pages[PageCalibration]);
    // A page shorter than the tallest keeps its rows together at its top, not spread apart. The
    // user pages, filled later, do so themselves.
    for (QWidget *page : m_pages) {
        if (page == m_pages[PageSecurity] || page == m_pages[PageUserAccess])
            continue;
        if (auto *box = qobject_cast<QBoxLayout *>(page->layout()))
            box->addStretch(1);
        else if (auto *grid = qobject_cast<QGridLayout *>(page->layout()))
            grid->setRowStretch(grid->rowCount(), 1);
    }
    // Once every page is built, so that no service field of a later page escapes.
    for (QWidget *w : std::as_const(m_serviceFields))
        w->hide();

    connect(m_tabs, &QTabBar::currentChanged, this, [this] { ShowSettingsPage(); });
    m_killMe.setObjectName(QStringLiteral("tmrKillMe"));
    OnTimerWhenLinkFree(&m_killMe, this, m_p.services.pump, [this] { AutoCloseTick(); });
}

void AdvancedSettingsWindow::buildSetupPage(QWidget *page)
{
    auto *grid = new QGridLayout(page);

    // Unit values.
    auto *sac = new QWidget(page);
    sac->setObjectName(QStringLiteral("frmSAC"));
    auto *sacGrid = new QGridLayout(sac);
    int row = 0;
    m_lblSN = label(QString(), sac, QStringLiteral("lblSN"));
    m_txtSN = valueBox(QStringLiteral("txtSN"), sac);
    sacGrid->addWidget(label(QStringLiteral("Serial Number"), sac), row, 0);
    sacGrid->addWidget(m_lblSN, row, 1);
    sacGrid->addWidget(m_txtSN, row++, 2);
    m_lblSV = label(QString(), sac, QStringLiteral("lblSV"));
    m_txtSV = valueBox(QStringLiteral("txtSV"), sac);
    sacGrid->addWidget(label(QStringLiteral("Firmware Version"), sac), row, 0);
    sacGrid->addWidget(m_lblSV, row, 1);
    sacGrid->addWidget(m_txtSV, row++, 2);
    m_serviceFields << m_txtSN << m_txtSV;

    m_txtOffset = label(QStringLiteral("00.00"), sac, QStringLiteral("txtOffset"));
    m_vscroll2 = new QScrollBar(Qt::Vertical, sac);
    m_vscroll2->setObjectName(QStringLiteral("VScroll2"));
    // The bar holds minus the offset in hundredths: its top (the minimum) is the highest offset,
    // so that the up arrow raises it, as VScroll1 does with its count.
    m_vscroll2->setRange(-10000, 10000);
    m_vscroll2->setSingleStep(10);
    m_vscroll2->setPageStep(2);
    m_vscroll2->setValue(-10000);
    m_vscroll3 = new QScrollBar(Qt::Vertical, sac);
    m_vscroll3->setObjectName(QStringLiteral("VScroll3"));
    m_vscroll3->setRange(0, 3);
    m_vscroll3->setValue(1);
    // The offset goes to the unit when the operator leaves either bar inside the window.
    for (QScrollBar *s : {m_vscroll2, m_vscroll3}) {
        s->setFocusPolicy(Qt::StrongFocus);
        whenLeftInsideWindow(s, [this] {
            const WindowHandler talking(this);
            setBusy(true);
            if (m_values.WriteOffset(m_txtOffset->text())) {
                m_heldOffset = static_cast<qint16>(-m_vscroll2->value());
            } else {
                const QSignalBlocker block(m_vscroll2);
                m_vscroll2->setValue(-m_heldOffset);
                m_txtOffset->setText(OffsetText(m_heldOffset));
            }
            setBusy(false);
        });
    }
    sacGrid->addWidget(label(QStringLiteral("Temperature Offset"), sac), row, 0);
    sacGrid->addWidget(m_txtOffset, row, 1);
    auto *scrolls = new QHBoxLayout;
    scrolls->addWidget(m_vscroll2);
    scrolls->addWidget(m_vscroll3);
    sacGrid->addLayout(scrolls, row++, 2);
    connect(m_vscroll2, &QScrollBar::valueChanged, this, [this](int v) { m_txtOffset->setText(OffsetText(-v)); });
    connect(m_vscroll3, &QScrollBar::valueChanged, this, [this](int v) {
        const WindowHandler talking(this);
        if (v >= 0 && v < int(OffsetPresets.size()))
            m_vscroll2->setValue(-OffsetPresets[v]);
    });

    for (int i = 0; i < int(UnitValueBoxes.size()); ++i) {
        const UnitValueBox &b = UnitValueBoxes[i];
        auto *box = valueBox(QLatin1String(b.name), sac);
        m_valueBoxes[i] = box;
        sacGrid->addWidget(label(QLatin1String(b.caption), sac), row, 0);
        sacGrid->addWidget(box, row++, 1);
        connect(box, &LeaveCommitEdit::commitRequested, this, [this, i, box] {
            const WindowHandler talking(this);
            setBusy(true);
            QString old = box->startText();
            box->showUnitValue(m_values.CommitValue(i, box->text(), old));
            setBusy(false);
        });
    }

    m_lblUART = label(QStringLiteral("0"), sac, QStringLiteral("lblUART"));
    m_vscroll1 = new QScrollBar(Qt::Vertical, sac);
    m_vscroll1->setObjectName(QStringLiteral("VScroll1"));
    m_vscroll1->setRange(-255, 0);
    m_vscroll1->setPageStep(2);
    m_vscroll1->setFocusPolicy(Qt::StrongFocus);
    whenLeftInsideWindow(m_vscroll1, [this] {
        const WindowHandler talking(this);
        setBusy(true);
        if (m_values.WriteUartCounter(-m_vscroll1->value()))
            m_heldUart = -m_vscroll1->value();
        else
            m_vscroll1->setValue(-m_heldUart);
        setBusy(false);
    });
    auto *uartCaption = label(QStringLiteral("UART reset (sec)"), sac, QStringLiteral("lblUARTlbl"));
    sacGrid->addWidget(uartCaption, row, 0);
    sacGrid->addWidget(m_lblUART, row, 1);
    sacGrid->addWidget(m_vscroll1, row++, 2);
    m_serviceFields << uartCaption << m_lblUART << m_vscroll1;
    connect(m_vscroll1, &QScrollBar::valueChanged, this, [this](int v) { m_lblUART->setText(QString::number(-v)); });

    m_lblHC2Ser = label(QString(), sac, QStringLiteral("lblHC2Ser"));
    sacGrid->addWidget(label(QStringLiteral("HC2 Serial Number"), sac), row, 0);
    sacGrid->addWidget(m_lblHC2Ser, row++, 1);
    sacGrid->setRowStretch(row, 1);

    connect(m_txtSN, &QLineEdit::textEdited, this, [this](const QString &t) {
        const WindowHandler talking(this);
        if (!m_s.IsLoading && t.size() > 7) {
            m_txtSN->setText(t.left(7));
            m_txtSN->setCursorPosition(7);
        }
    });
    connect(m_txtSV, &QLineEdit::textChanged, this, [this](const QString &t) {
        const WindowHandler talking(this);
        if (t.size() > 4) {
            m_txtSV->setText(t.left(4));
            m_txtSV->setCursorPosition(4);
        }
    });
    connect(m_txtSN, &LeaveCommitEdit::commitRequested, this, [this] {
        const WindowHandler talking(this);
        setBusy(true);
        QString old = m_txtSN->startText();
        m_txtSN->showUnitValue(m_values.CommitSerialNumber(m_txtSN->text(), old, m_s.IsLoading));
        setBusy(false);
    });
    connect(m_txtSV, &LeaveCommitEdit::commitRequested, this, [this] {
        const WindowHandler talking(this);
        setBusy(true);
        m_txtSV->showUnitValue(m_values.CommitFirmwareVersion(m_txtSV->text()));
        setBusy(false);
    });
    grid->addWidget(sac, 0, 0, 3, 1);

    // Panel option bits.
    auto *tks = new QGroupBox(QStringLiteral("Tavik Settings"), page);
    tks->setObjectName(QStringLiteral("frmTKS"));
    auto *ocs = new QGroupBox(QStringLiteral("ORX Controller Settings"), page);
    ocs->setObjectName(QStringLiteral("frmOCS"));
    auto *tksLayout = new QVBoxLayout(tks);
    auto *ocsLayout = new QVBoxLayout(ocs);
    for (const OptionBitBox &b : OptionBitBoxes) {
        const QString frame = QLatin1String(b.frame);
        QWidget *owner = frame == QLatin1String("frmTKS") ? static_cast<QWidget *>(tks)
                         : frame == QLatin1String("frmOCS") ? static_cast<QWidget *>(ocs)
                                                            : page;
        auto *box = new QCheckBox(QLatin1String(b.caption), owner);
        box->setObjectName(QLatin1String(b.name));
        box->setToolTip(QLatin1String(b.toolTip));
        if (owner == tks)
            tksLayout->addWidget(box);
        else if (owner == ocs)
            ocsLayout->addWidget(box);
        else
            grid->addWidget(box, 3, 1);
        m_bitBoxes[b.id] = box;
        const OptionBit id = b.id;
        connect(box, &QCheckBox::clicked, this, asAction(this, [this, id, box](bool ticked) {
            // A change the unit did not take leaves the box showing the unit's setting.
            const bool taken = m_bits.Click(id, ticked, m_s.IsLoading);
            const QSignalBlocker block(box);
            box->setChecked(taken || m_s.IsLoading ? ticked : !ticked);
        }));
        if (*b.auditEnabled)
            box->installEventFilter(this);
    }
    grid->addWidget(tks, 0, 1);
    grid->addWidget(ocs, 1, 1);

    // The program's own options.
    m_frmVntl = new QGroupBox(QStringLiteral("Vantrel Settings"), page);
    m_frmVntl->setObjectName(QStringLiteral("frmVntl"));
    auto *vntl = new QVBoxLayout(m_frmVntl);
    for (const ProgramOptionBox &b : ProgramOptionBoxes) {
        auto *box = new QCheckBox(QLatin1String(b.caption), m_frmVntl);
        box->setObjectName(QLatin1String(b.name));
        vntl->addWidget(box);
        m_optionBoxes[b.id] = box;
        if (b.serviceOnly)
            m_serviceFields << box;
        const ProgramOption id = b.id;
        if (id == ProgramOption::AutoDryPoll || id == ProgramOption::FindAllTaviks)
            box->installEventFilter(this);
        if (id == ProgramOption::AutoDryPoll)
            continue; // the mouse press decides; the click has no handler
        if (id == ProgramOption::AutoReadOnly)
            box->setToolTip(QStringLiteral("The key R switches read only mode by hand."));
        connect(box, &QCheckBox::clicked, this, asAction(this, [this, id, box](bool ticked) {
            const bool shown = m_programOptions.Click(id, ticked, m_s.IsLoading);
            const QSignalBlocker block(box);
            box->setChecked(shown);
        }));
    }
    m_txtFilter = valueBox(QStringLiteral("txtFilter"), m_frmVntl);
    vntl->addWidget(m_txtFilter);
    m_serviceFields << m_txtFilter;
    connect(m_txtFilter, &LeaveCommitEdit::commitRequested, this,
            [this] { m_txtFilter->showUnitValue(m_programOptions.CommitFilter(m_txtFilter->text())); });
    grid->addWidget(m_frmVntl, 2, 1);

    m_cmdRefresh = new QPushButton(QStringLiteral("Refresh All"), page);
    m_cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    m_cmdExport = new QPushButton(QStringLiteral("Export Settings"), page);
    m_cmdExport->setObjectName(QStringLiteral("cmdExport"));
    grid->addWidget(m_cmdRefresh, 4, 0);
    grid->addWidget(m_cmdExport, 4, 1);
    connect(m_cmdRefresh, &QPushButton::clicked, this, asAction(this, [this] { RefreshAll(); }));
    connect(m_cmdExport, &QPushButton::clicked, this, asAction(this, [this] { ExportSettings(); }));
}

void AdvancedSettingsWindow::buildLimitsPage(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    auto *frame = new QWidget(page);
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
    for (int i = 0; i < int(SetPointLimitBoxes.size()); ++i) {
        const SetPointLimitBox &b = SetPointLimitBoxes[i];
        QGroupBox *owner = b.entryLimit ? entry : cascade;
        auto *box = valueBox(QLatin1String(b.name), owner);
        m_limitBoxes[i] = box;
        QGridLayout *g = b.entryLimit ? entryGrid : cascadeGrid;
        int &r = b.entryLimit ? entryRow : cascadeRow;
        g->addWidget(label(QLatin1String(b.caption), owner), r, 0);
        g->addWidget(box, r++, 1);
        connect(box, &LeaveCommitEdit::commitRequested, this, [this, i, box] {
            const WindowHandler talking(this);
            setBusy(SetPointLimitBoxes[i].entryLimit);
            box->showUnitValue(m_limits.CommitSetPointLimit(i, box->text()));
            setBusy(false);
        });
    }
    // Both groups' rows from the top, so that their first rows line up.
    entryGrid->setRowStretch(entryRow, 1);
    cascadeGrid->setRowStretch(cascadeRow, 1);
    grid->addWidget(entry, 0, 0);
    grid->addWidget(cascade, 0, 1);
}

void AdvancedSettingsWindow::buildFaultPage(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    auto *frame = new QWidget(page);
    frame->setObjectName(QStringLiteral("frmFL"));
    outer->addWidget(frame);
    auto *grid = new QGridLayout(frame);
    for (int i = 0; i < int(FaultLabelBoxes.size()); ++i) {
        const FaultLabelBox &b = FaultLabelBoxes[i];
        auto *box = valueBox(QLatin1String(b.name), frame);
        sizeToText(box, b.length);
        m_faultBoxes[i] = box;
        box->setAlignment(i == 0 ? Qt::AlignHCenter : Qt::AlignRight);
        grid->addWidget(label(QLatin1String(b.caption), frame), 2 * i, 0);
        grid->addWidget(box, 2 * i + 1, 0);
        if (i > 0) {
            m_append[i - 1] = label(QString(), frame, QStringLiteral("lblAppend%1").arg(i - 1));
            grid->addWidget(m_append[i - 1], 2 * i + 1, 1);
        }
        const int length = b.length;
        connect(box, &QLineEdit::textChanged, this, [box, length](const QString &t) {
            if (t.size() > length) {
                box->setText(t.left(length));
                box->setCursorPosition(length);
            }
        });
        connect(box, &LeaveCommitEdit::commitRequested, this, [this, i, box] {
            const WindowHandler talking(this);
            setBusy(true);
            m_faultHeld[i] = m_faults.CommitFaultLabel(i, box->text(), m_faultHeld[i]);
            box->showUnitValue(m_faultHeld[i]);
            if (i == 0)
                setAppendLabels(m_faultHeld[0]);
            setBusy(false);
        });
    }
    auto *def = new QPushButton(QStringLiteral("Default Settings"), frame);
    def->setObjectName(QStringLiteral("cmdDefault"));
    grid->addWidget(def, 10, 0, Qt::AlignLeft);
    // The boxes as wide as their texts; the rest of the width stays empty at the right.
    grid->setColumnStretch(2, 1);
    connect(def, &QPushButton::clicked, this, [this] { giveCommand(this, QStringLiteral("cmdDefault"), [this] {
        const WindowHandler talking(this, QStringLiteral("cmdDefault"));
        if (!talking)
            return;
        setBusy(true);
        const int taken = m_faults.RestoreFaultLabels();
        for (int i = 0; i < int(FaultLabelBoxes.size()); ++i) {
            if (i < taken)
                m_faultHeld[i] = QLatin1String(FaultLabelBoxes[i].defaultText);
            else if (i == taken)
                m_faultHeld[i] = m_faults.HeldText(i, m_faultHeld[i]);
            m_faultBoxes[i]->showUnitValue(m_faultHeld[i]);
        }
        setAppendLabels(m_faultHeld[0]);
        setBusy(false);
    }); });
}

void AdvancedSettingsWindow::buildComTestPage(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    auto *frame = new QWidget(page);
    frame->setObjectName(QStringLiteral("frmCT"));
    outer->addWidget(frame);
    auto *v = new QVBoxLayout(frame);
    v->addWidget(label(QStringLiteral("Direct to Tavik"), frame));
    m_txtTXD = new QLineEdit(frame);
    m_txtTXD->setObjectName(QStringLiteral("txtTXD"));
    m_txtTXD->installEventFilter(this);
    // The receive loop ends whenever the box loses the keyboard; a key typed into the terminal held
    // polling off until now.
    whenFocusLost(m_txtTXD, [this] {
        const WindowHandler talking(this);
        m_terminal.EchoTerminal(false, {});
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
    m_serviceFields << caption;
    for (int i = 0; i < int(TestButtons.size()); ++i) {
        auto *b = new QPushButton(QLatin1String(TestButtons[i].caption), frame);
        b->setObjectName(QLatin1String(TestButtons[i].name));
        tests->addWidget(b);
        m_serviceFields << b;
        connect(b, &QPushButton::clicked, this, [this, b, i] { giveCommand(this, b->objectName(), [this, i, b] {
            const WindowHandler talking(this, b->objectName());
            if (!talking)
                return;
            const QString shown = m_terminal.RunTestButton(i);
            if (!talking.windowGone())
                m_lblDisplay->setPlainText(shown);
        }); });
    }
    v->addLayout(tests);
    frame->hide();
}

void AdvancedSettingsWindow::buildTunePage(QWidget *page, bool newer)
{
    const int p = newer ? 1 : 0;
    auto *outer = new QVBoxLayout(page);
    QWidget *frame = page;
    if (!newer) {
        frame = new QWidget(page);
        frame->setObjectName(QStringLiteral("frmTM"));
        outer->addWidget(frame);
    }
    auto *grid = new QGridLayout;
    (newer ? outer : new QVBoxLayout(frame))->addLayout(grid);
    QLayout *frameLayout = newer ? static_cast<QLayout *>(outer) : frame->layout();

    auto *modes = new QHBoxLayout;
    m_tuneGroup[p] = new QButtonGroup(frame);
    for (const TuneModeOption &o : TuneModeOptions) {
        const char *name = newer ? o.newOption : o.oldOption;
        if (!*name)
            continue;
        auto *opt = new QRadioButton(QLatin1String(o.caption), frame);
        opt->setObjectName(QLatin1String(name));
        m_tuneGroup[p]->addButton(opt);
        m_tuneOpt[p][static_cast<int>(o.mode)] = opt;
        modes->addWidget(opt);
        const TuneMode mode = o.mode;
        connect(opt, &QRadioButton::clicked, this, asAction(this, [this, newer, mode] { ReadTuneMenu(newer, mode); }));
    }
    if (auto *box = qobject_cast<QBoxLayout *>(frameLayout))
        box->insertLayout(0, modes);

    // The boxes by frame caption, in the order the items stand in the mask.
    QStringList frames;
    for (int i = 0; i < 32; ++i) {
        const TuneBoxLabel &l = TuneBoxLabels[i];
        const QString frameCaption = QLatin1String(newer ? l.newFrame : l.oldFrame);
        auto *box = new QCheckBox(QLatin1String(newer ? l.newCaption : l.oldCaption), frame);
        box->setObjectName(newer ? QStringLiteral("VarChk2_%1").arg(i) : QStringLiteral("VarChk%1").arg(i));
        if (newer) {
            box->setToolTip(QLatin1String(l.newTip));
            if (frameCaption.isEmpty())
                box->hide(); // not used, but its bit passes through a read and a save
        }
        int col = frames.indexOf(frameCaption);
        if (col < 0) {
            frames << frameCaption;
            col = frames.size() - 1;
            grid->addWidget(label(frameCaption, frame), 0, col);
        }
        int row = 1;
        while (grid->itemAtPosition(row, col))
            ++row;
        grid->addWidget(box, row, col);
        m_varChk[p][i] = box;
        connect(box, &QCheckBox::clicked, this, [this, newer] { markTuneChanged(newer); });
    }
    auto *foot = new QHBoxLayout;
    foot->addWidget(label(QStringLiteral("Return Code:"), frame));
    m_lblReturn[p] = new QLineEdit(frame);
    m_lblReturn[p]->setObjectName(newer ? QStringLiteral("lblReturn2") : QStringLiteral("lblReturn"));
    m_lblReturn[p]->setReadOnly(true);
    sizeToValue(m_lblReturn[p]); // a code of a few hex digits
    foot->addWidget(m_lblReturn[p]);
    m_cmdSetTune[p] = new QPushButton(QStringLiteral("Save Changes"), frame);
    m_cmdSetTune[p]->setObjectName(newer ? QStringLiteral("cmdSetTune2") : QStringLiteral("cmdSetTune"));
    foot->addWidget(m_cmdSetTune[p]);
    foot->addStretch(1);
    connect(m_cmdSetTune[p], &QPushButton::clicked, this, [this, newer] { giveCommand(this, QStringLiteral("cmdSetTune"), [this, newer] {
        const WindowHandler talking(this, QStringLiteral("cmdSetTune"));
        if (talking)
            SaveTuneMenu(newer);
    }); });
    if (auto *box = qobject_cast<QBoxLayout *>(frameLayout)) {
        box->addLayout(foot);
        auto *note = label(TuneMenuNote, frame);
        note->setWordWrap(true);
        box->addWidget(note);
        box->addStretch(1);
    }
}

void AdvancedSettingsWindow::showTuneMask(const QString &mask)
{
    const TuneBoxes boxes = TuneMenu::ShowTuneMask(mask);
    for (auto &page : m_varChk)
        for (int i = 0; i < 32; ++i)
            page[i]->setChecked(boxes[i]);
    for (QPushButton *b : m_cmdSetTune)
        b->setStyleSheet(QString());
}

void AdvancedSettingsWindow::ReadTuneMenu(bool newer, TuneMode mode)
{
    const WindowHandler talking(this);
    const QString mask = m_tune.ReadTuneMenu(mode);
    if (mode == TuneMode::TempOnly) {
        m_lblReturn[1]->setText(TuneMenu::ReturnCode(mask));
    } else {
        m_lblReturn[0]->setText(TuneMenu::ReturnCode(mask));
        if (newer)
            m_lblReturn[1]->setText(m_lblReturn[0]->text());
    }
    showTuneMask(mask);
}

void AdvancedSettingsWindow::SaveTuneMenu(bool newer)
{
    const WindowHandler talking(this);
    const int p = newer ? 1 : 0;
    std::optional<TuneMode> mode;
    for (int m = 0; m < 5; ++m)
        if (m_tuneOpt[p][m] && m_tuneOpt[p][m]->isChecked())
            mode = static_cast<TuneMode>(m);
    // The older page honours Temp Only of the newer one, which the refresh selects.
    if (!mode && m_tuneOpt[1][int(TuneMode::TempOnly)]->isChecked())
        mode = TuneMode::TempOnly;
    TuneBoxes boxes{};
    for (int i = 0; i < 32; ++i)
        boxes[i] = m_varChk[p][i]->isChecked();
    setBusy(true);
    if (const auto text = m_tune.SaveTuneMenu(mode, boxes)) {
        m_lblReturn[p]->setText(*text);
        m_cmdSetTune[p]->setStyleSheet(QString());
    }
    setBusy(false);
}

void AdvancedSettingsWindow::markTuneChanged(bool newer)
{
    QPushButton *save = m_cmdSetTune[newer ? 1 : 0];
    if (save->isVisible())
        save->setFocus();
    save->setStyleSheet(QStringLiteral("background-color: #FFC0C0;"));
}

void AdvancedSettingsWindow::clearTuneOption(bool newer, TuneMode mode)
{
    const int p = newer ? 1 : 0;
    QRadioButton *opt = m_tuneOpt[p][int(mode)];
    if (!opt || !opt->isChecked())
        return;
    m_tuneGroup[p]->setExclusive(false);
    opt->setChecked(false);
    m_tuneGroup[p]->setExclusive(true);
}

void AdvancedSettingsWindow::selectTuneOption(bool newer, TuneMode mode, bool clearFirst)
{
    QRadioButton *opt = m_tuneOpt[newer ? 1 : 0][int(mode)];
    if (!opt)
        return;
    if (clearFirst)
        clearTuneOption(newer, mode);
    if (opt->isChecked())
        return;
    opt->setChecked(true);
    ReadTuneMenu(newer, mode);
}

void AdvancedSettingsWindow::buildCalibrationPage(QWidget *page)
{
    auto *outer = new QVBoxLayout(page);
    auto *frame = new QWidget(page);
    frame->setObjectName(QStringLiteral("frmRC"));
    outer->addWidget(frame);
    auto *grid = new QGridLayout(frame);
    const std::pair<const char *, CalSensor> options[] = {
        {"optWater", CalSensor::Water}, {"optAux", CalSensor::Aux}, {"optAir", CalSensor::Air}, {"optRH", CalSensor::RH}};
    const char *captions[] = {"Water", "Auxiliary", "Air", "RH"};
    grid->addWidget(label(QStringLiteral("RTD"), frame), 0, 0);
    grid->addWidget(label(QStringLiteral("HC2"), frame), 1, 0);
    auto *group = new QButtonGroup(frame);
    for (int i = 0; i < 4; ++i) {
        auto *opt = new QRadioButton(QLatin1String(captions[i]), frame);
        opt->setObjectName(QLatin1String(options[i].first));
        group->addButton(opt);
        grid->addWidget(opt, i / 2, 1 + i % 2);
        const CalSensor s = options[i].second;
        connect(opt, &QRadioButton::clicked, this, asAction(this, [this, s] {
            const WindowHandler talking(this);
            chooseSensor(s, true);
        }));
        if (i == 0)
            opt->setChecked(true); // chosen as designed, nothing written
    }
    grid->addWidget(label(QStringLiteral("Ref. Value (C)"), frame), 2, 1);
    m_txtZero = valueBox(QStringLiteral("txtZero"), frame);
    m_txtSpan = valueBox(QStringLiteral("txtSpan"), frame);
    grid->addWidget(m_txtZero, 3, 1);
    grid->addWidget(m_txtSpan, 4, 1);
    for (LeaveCommitEdit *box : {m_txtZero, m_txtSpan})
        connect(box, &LeaveCommitEdit::commitRequested, this,
                [box] { box->showUnitValue(SensorCalibration::CommitReference(box->text())); });
    m_cmdZero = new QPushButton(QStringLiteral("Zero"), frame);
    m_cmdZero->setObjectName(QStringLiteral("cmdZero"));
    m_cmdSpan = new QPushButton(QStringLiteral("Span"), frame);
    m_cmdSpan->setObjectName(QStringLiteral("cmdSpan"));
    auto *wipe = new QPushButton(QStringLiteral("Wipe Calibration"), frame);
    wipe->setObjectName(QStringLiteral("cmdWipe"));
    wipe->setStyleSheet(QStringLiteral("background-color: #FFC0C0;"));
    grid->addWidget(m_cmdZero, 3, 2);
    grid->addWidget(m_cmdSpan, 4, 2);
    grid->addWidget(wipe, 5, 2);
    connect(m_cmdZero, &QPushButton::clicked, this, [this] { giveCommand(this, QStringLiteral("cmdZero"), [this] {
        const WindowHandler talking(this, QStringLiteral("cmdZero"));
        if (!talking)
            return;
        m_cal.CalibrateZero(m_txtZero->text());
        showCalStatus();
    }); });
    connect(m_cmdSpan, &QPushButton::clicked, this, [this] { giveCommand(this, QStringLiteral("cmdSpan"), [this] {
        const WindowHandler talking(this, QStringLiteral("cmdSpan"));
        if (!talking)
            return;
        m_cal.CalibrateSpan(m_txtSpan->text());
        showCalStatus();
    }); });
    connect(wipe, &QPushButton::clicked, this, [this] { giveCommand(this, QStringLiteral("cmdWipe"), [this] {
        const WindowHandler talking(this, QStringLiteral("cmdWipe"));
        if (!talking)
            return;
        m_cal.WipeCalibration();
        showCalStatus();
    }); });
    m_lstCalStatus = new QListWidget(frame);
    m_lstCalStatus->setObjectName(QStringLiteral("lstCalStatus"));
    grid->addWidget(m_lstCalStatus, 6, 0, 1, 3);
    m_lblPv = label(QStringLiteral("Measured (C)"), frame, QStringLiteral("lblPv"));
    m_lblActual = label(QString(), frame, QStringLiteral("lblActual"));
    QFont big = m_lblActual->font();
    big.setPointSizeF(18);
    m_lblActual->setFont(big);
    grid->addWidget(m_lblPv, 0, 3);
    grid->addWidget(m_lblActual, 1, 3, 2, 1);

    m_longTimer1.setObjectName(QStringLiteral("LongTimer1"));
    // A second per tick gives the panel time to act on the strobe.
    m_longTimer1.setInterval(1000);
    OnTimerWhenLinkFree(&m_longTimer1, this, m_p.services.pump, [this] { CalibrationTick(); });
    if (!m_cal.host().setTimerEnabled)
        m_cal.host().setTimerEnabled = [this](bool on) {
            if (on)
                m_longTimer1.start();
            else
                m_longTimer1.stop();
        };
}

void AdvancedSettingsWindow::chooseSensor(CalSensor s, bool writeToUnit)
{
    const CalSensorLayout &l = calSensorLayout(s);
    if (writeToUnit)
        m_cal.ChooseSensor(s);
    m_lblPv->setText(QString::fromUtf8(l.pvCaption));
    m_cmdZero->setVisible(l.zeroShown);
    m_cmdZero->setText(QLatin1String(l.zeroCaption));
    m_txtZero->setVisible(l.zeroBoxShown);
    m_txtSpan->setVisible(l.spanBoxShown);
    m_cmdSpan->setText(QLatin1String(l.spanCaption));
    showCalStatus();
}

void AdvancedSettingsWindow::showCalStatus()
{
    m_lstCalStatus->clear();
    m_lstCalStatus->addItems(m_cal.status());
}

void AdvancedSettingsWindow::CalibrationTick()
{
    const WindowHandler talking(this);
    const SensorCalibration::LiveValue live = m_cal.CalibrationTick();
    if (!live.shown)
        return;
    m_lblActual->setText(live.text);
    // Trace colours are BGR numbers, red in the low byte.
    const QColor colour(live.colour & 0xFF, (live.colour >> 8) & 0xFF, (live.colour >> 16) & 0xFF);
    m_lblActual->setStyleSheet(QStringLiteral("color: %1;").arg(colour.name()));
}

ExportFields AdvancedSettingsWindow::exportFields() const
{
    ExportFields f;
    f.sn = m_txtSN->text();
    f.sv = m_txtSV->text();
    f.offset = m_txtOffset->text();
    f.awsp = m_valueBoxes[0]->text();
    f.ltsp = m_valueBoxes[1]->text();
    f.ltdb = m_valueBoxes[2]->text();
    f.ltSetPoint = m_valueBoxes[3]->text();
    f.ltOffset = m_valueBoxes[4]->text();
    f.aspHL = m_limitBoxes[0]->text();
    f.aspLL = m_limitBoxes[1]->text();
    f.wspHL = m_limitBoxes[2]->text();
    f.wspLL = m_limitBoxes[3]->text();
    f.rhspHL = m_limitBoxes[4]->text();
    f.rhspLL = m_limitBoxes[5]->text();
    f.cwspHL = m_limitBoxes[6]->text();
    f.cwspLL = m_limitBoxes[7]->text();
    for (int i = 0; i < 5; ++i)
        f.faults[i] = m_faultBoxes[i]->text();
    f.fwsp = m_bitBoxes.at(OptionBit::FWSP)->isChecked();
    f.rtdCal = m_bitBoxes.at(OptionBit::H20)->isChecked();
    f.standby = m_bitBoxes.at(OptionBit::Stby)->isChecked();
    f.autoMode = m_bitBoxes.at(OptionBit::Auto)->isChecked();
    return f;
}

QString AdvancedSettingsWindow::ExportSettings()
{
    const WindowHandler talking(this);
    return m_export.ExportSettings(exportFields(), documentsPath());
}

void AdvancedSettingsWindow::setAppendLabels(const QString &base)
{
    for (QLabel *l : m_append)
        l->setText(FaultAppendText(base));
}

// ---- Opening ----------------------------------------------------------------------------------

void AdvancedSettingsWindow::openingSequence()
{
    SettingsStore &settings = m_p.services.settings;
    m_s.CalTickCount = 15;
    m_killMe.start(KillMeSeconds * 1000);
    m_hooks.loadUserAccess();
    m_hooks.prepareUserPages(*this);

    const bool mainOpen = m_hooks.mainWindowOpen();
    if (!mainOpen) {
        while (m_tabs->count() > 2)
            m_tabs->removeTab(m_tabs->count() - 1);
        m_hooks.serveBeforeLogin();
    }
    if (m_hooks.takeUsersLoading()) {
        while (m_tabs->count() > 1)
            m_tabs->removeTab(m_tabs->count() - 1);
        if (auto *slider = findChild<QWidget *>(QStringLiteral("Slider1")))
            slider->setProperty("maximum", 2);
    }
    // A page no tab reaches any more takes no room: the window is as wide as the pages it shows.
    for (int i = 0; i < BackdoorPageCount; ++i) {
        const bool reached = i < m_tabs->count() || (i == PageTuneMenu2 && m_tabs->count() > PageTuneMenu);
        if (!reached)
            m_pages[i]->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    {
        const QSignalBlocker block(m_tabs);
        m_tabs->setCurrentIndex(0);
    }
    ShowSettingsPage();
    if (mainOpen && m_tabs->count() >= 3)
        selectTab(3);

    m_txtZero->setText(settings.get(QStringLiteral("LowRef")));
    m_txtSpan->setText(settings.get(QStringLiteral("HighRef")));
    if (m_txtZero->text().isEmpty()) {
        m_txtZero->setText(QStringLiteral("03.9"));
        m_txtSpan->setText(QStringLiteral("63.9"));
    }
    m_longTimer1.start();

    const bool unitAnswers = m_p.state.unit.CMSupport && m_p.state.link.LinkOK;
    if (!unitAnswers) {
        // Without a unit that answers, the program's own options take the whole page.
        if (auto *grid = qobject_cast<QGridLayout *>(m_pages[PageSetup]->layout())) {
            grid->removeWidget(m_frmVntl);
            grid->addWidget(m_frmVntl, 0, 0, 4, 2);
            m_frmVntl->setAutoFillBackground(true);
            m_frmVntl->raise();
        }
    }

    if (const auto n = settings.getWhole(QStringLiteral("FilterNumPoints")); n && *n >= INT_MIN && *n <= INT_MAX)
        m_options.setFilterNumPoints(static_cast<int>(*n));
    if (m_options.FilterNumPoints() == 0)
        m_options.setFilterNumPoints(3);
    m_txtFilter->setText(QString::number(m_options.FilterNumPoints()));
    setFixedSize(fittedSize());
}

QSize AdvancedSettingsWindow::fittedSize() const
{
    // As large as the pages need, but no larger than the screen leaves room for.
    const QMargins m = layout()->contentsMargins();
    // The pages its tabs still reach: a window left with the Security tab alone is as large as
    // that page.
    QSize pages;
    for (int t = 0; t < m_tabs->count(); ++t) {
        pages = pages.expandedTo(m_pages[t]->sizeHint());
        if (t == PageTuneMenu)
            pages = pages.expandedTo(m_pages[PageTuneMenu2]->sizeHint());
    }
    QSize natural(std::max(pages.width(), m_tabs->sizeHint().width()) + m.left() + m.right(),
                  m_tabs->sizeHint().height() + layout()->spacing() + pages.height() + m.top() + m.bottom());
    if (const QScreen *s = screen()) {
        // Room for the title bar and borders, and for the owner's menu bar above.
        const QSize room = s->availableGeometry().size() - QSize(16, 90);
        if (natural.height() > room.height())
            natural.setWidth(natural.width() + m_scroll->verticalScrollBar()->sizeHint().width());
        natural = natural.boundedTo(room);
    }
    return natural;
}

void AdvancedSettingsWindow::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!m_firstShow)
        return;
    m_firstShow = false;
    // Placed centred on the screen by the program's tool-window placement, below the main menu.
    // The unit is read once the window is up, not inside the menu command that opened it.
    // Opened inside a poll exchange, it reads once that exchange has ended.
    WhenLinkFree(this, m_p.services.pump, [this] {
        if (m_hooks.mainWindowOpen())
            RefreshAll();
        activateWindow();
        // The COM test page starts from what the unit sends from now on.
        if (m_hooks.rawLink)
            m_hooks.rawLink->discardPendingReply();
    });
}

int AdvancedSettingsWindow::shownPage() const { return m_stack->currentIndex(); }

void AdvancedSettingsWindow::selectTab(int tabIndex)
{
    if (tabIndex < 1 || tabIndex > m_tabs->count())
        return;
    if (m_tabs->currentIndex() == tabIndex - 1)
        ShowSettingsPage();
    else
        m_tabs->setCurrentIndex(tabIndex - 1);
}

void AdvancedSettingsWindow::ShowSettingsPage()
{
    const int tab = m_tabs->currentIndex() + 1;
    const bool unitAnswers = m_p.state.unit.CMSupport && m_p.state.link.LinkOK;
    m_stack->setCurrentIndex(BackdoorSession::pageForTab(tab, shownPage(), unitAnswers, m_p.state.unit.PanelVersion));
}

void AdvancedSettingsWindow::CollectServiceCode(QChar c)
{
    if (m_terminal.TabStripKeys(QString(c)))
        openServiceCode();
}

void AdvancedSettingsWindow::openServiceCode()
{
    if (auto *ct = findChild<QWidget *>(QStringLiteral("frmCT")))
        ct->show();
    m_hooks.showConfigurationWindow();
}

void AdvancedSettingsWindow::showTerminalBox(const ServiceTerminal::BoxChange &change)
{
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
    if (change.text)
        m_txtTXD->setText(*change.text);
    if (change.showServiceFields)
        ShowServiceFields();
    if (change.cursorToEnd)
        m_txtTXD->end(false);
}

void AdvancedSettingsWindow::ShowServiceFields()
{
    m_s.ServiceMode = true;
    for (QWidget *w : std::as_const(m_serviceFields))
        w->show();
    m_lblSN->hide();
    m_lblSV->hide();
    m_hooks.serviceModeShown(*this);
}

void AdvancedSettingsWindow::AutoCloseTick()
{
    const WindowHandler talking(this);
    if (TimedMsgBox(m_p.services.dialogs,
                    QStringLiteral("The Advanced Settings window is closing. Click cancel if you wish for it to remain "
                                   "open."),
                    10, int(Msg::OkCancel) | Msg::Information, QString::fromLatin1(AppTitle))
        != Msg::Cancel)
        close();
}

void AdvancedSettingsWindow::setBusy(bool on)
{
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
}

// ---- Events -----------------------------------------------------------------------------------

bool AdvancedSettingsWindow::eventFilter(QObject *obj, QEvent *e)
{
    const WindowHandler talking(this);
    if (obj == m_tabs && e->type() == QEvent::KeyPress) {
        if (m_terminal.TabStripKeys(static_cast<QKeyEvent *>(e)->text()))
            openServiceCode();
        return false;
    }
    if (obj == m_txtTXD) {
        if (e->type() == QEvent::KeyPress) {
            const auto change = m_terminal.KeyPressed(static_cast<QKeyEvent *>(e)->text(), m_txtTXD->text());
            showTerminalBox(change);
            if (!change.keyGoesIn)
                return true;
        } else if (e->type() == QEvent::MouseButtonPress) {
            showTerminalBox(ServiceTerminal::BoxPressed(m_txtTXD->text()));
            // Not inside Qt's own mouse handling, nor inside another exchange: the loop runs until
            // the box loses the focus.
            EventPump::runWhenFree(this, [this] {
                m_terminal.EchoTerminal(true, [this](const QByteArray &got) {
                    m_lblDisplay->moveCursor(QTextCursor::End);
                    m_lblDisplay->insertPlainText(QString::fromLatin1(got));
                    m_lblDisplay->moveCursor(QTextCursor::End);
                });
            });
        }
    }
    if (obj == m_lblDisplay && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(e)->text() == QString(QChar(3))) {
        m_lblDisplay->clear();
        return true;
    }
    if (e->type() == QEvent::MouseButtonDblClick) {
        for (QWidget *p : m_pages)
            if (obj == p) {
                // Only the page's own background: a double-click that a control or an inner
                // frame left unhandled arrives here too.
                if (p->childAt(static_cast<QMouseEvent *>(e)->position().toPoint()))
                    return false;
                m_cmdExport->setVisible(m_cmdExport->isHidden());
                return true;
            }
    }
    if (e->type() == QEvent::MouseButtonPress) {
        if (auto *box = qobject_cast<QCheckBox *>(obj)) {
            for (const auto &[id, b] : m_bitBoxes)
                if (b == box)
                    m_bits.MousePress(id, box->isChecked());
            for (const auto &[id, b] : m_optionBoxes)
                if (b == box && (id == ProgramOption::AutoDryPoll || id == ProgramOption::FindAllTaviks))
                    m_programOptions.MousePress(id, box->isChecked());
        }
    }
    return QWidget::eventFilter(obj, e);
}

void AdvancedSettingsWindow::closeEvent(QCloseEvent *e)
{
    if (m_s.UnloadPending) {
        // A handler of this window still waits for the unit or the operator further down the
        // stack: the window must outlive it. Once none runs, the main window unloads it again.
        if (WindowLife::of(this)->running() > 0) {
            e->ignore();
            CloseWhenIdle(this, m_p.services.pump, m_hooks.startBackdoorKill);
            return;
        }
        e->accept();
        return;
    }
    // The box being edited commits what it holds, as leaving it would.
    if (LeaveCommitEdit::closeWaitsForCommit(this, e))
        return;
    SettingsStore &settings = m_p.services.settings;
    m_s.BackDoorIsTalking = true;
    m_s.CancelForm = true;
    m_cmdRefresh->setFocus();
    m_s.CalEventActive = false;
    settings.save(QStringLiteral("LowRef"), m_txtZero->text());
    settings.save(QStringLiteral("HighRef"), m_txtSpan->text());
    for (int i = 0; i < 4; ++i)
        settings.save(QStringLiteral("UserAccess%1").arg(i), m_p.state.user.UserAccess[i]);
    const bool mainOpen = m_hooks.mainWindowOpen();
    if (!mainOpen) {
        m_hooks.showLoginWindow();
        m_s.BackDoorIsTalking = false;
        // Released: the next opening builds a new window with fresh state. A handler still
        // running holds the deletion until it returns.
        setAttribute(Qt::WA_DeleteOnClose);
        e->accept();
        return;
    }
    if (!m_p.state.link.CommStopped && m_s.CalStarted)
        m_cal.ClearCalStrobe();
    m_hooks.startBackdoorKill();
    m_s.UnloadPending = true;
    e->ignore();
    m_s.BackDoorIsTalking = false;
}

// ---- Reading the unit -------------------------------------------------------------------------

void AdvancedSettingsWindow::setBox(QCheckBox *box, bool ticked, const std::function<void()> &handler)
{
    if (!box || box->isChecked() == ticked)
        return;
    {
        const QSignalBlocker block(box);
        box->setChecked(ticked);
    }
    if (handler)
        handler();
}

void AdvancedSettingsWindow::RefreshAll()
{
    const EventPump::OwnLink sequence; // actions given meanwhile run after it
    Clock &clock = m_p.services.clock;
    const qint64 now = clock.elapsedMs();
    // A second refresh would overlap the first, and its end would unmute the handlers while the
    // first still sets controls: ignored for the whole run, not only during the probe.
    if (m_s.IsLoading || (m_s.RefreshStart && now - *m_s.RefreshStart < ProbeLimitMs))
        return;
    QPointer<AdvancedSettingsWindow> self(this);
    const WindowHandler talking(this);
    m_s.BackDoorIsTalking = true;
    PollingOff polling(m_p.timer1(), PollingOff::StartAtEnd);
    setBusy(true);
    m_s.IsLoading = true;
    m_s.RefreshStart = now;
    for (;;) {
        const bool answered = m_refresh.unitAnswers();
        if (!self) {
            polling.keepOff();
            return;
        }
        if (answered || clock.elapsedMs() - *m_s.RefreshStart >= ProbeLimitMs)
            break;
    }
    m_s.RefreshStart.reset();

    bool completed = true;
    for (const RefreshStep &step : RefreshSteps) {
        // A step boundary: the screen keeps up and the sequence's own Cancel or close box is seen.
        m_p.services.pump.pumpOnce();
        if (!self) {
            polling.keepOff();
            return;
        }
        if (step.cancelFirst && cancelled()) {
            completed = false;
            break;
        }
        if (step.shows == RefreshStep::SerialNumber)
            polling.holdAgain(); // a box's handler before may have switched polling on again
        showRefreshed(step, m_refresh.read(step));
    }
    if (!self) {
        polling.keepOff();
        return;
    }
    if (completed) {
        refreshOption(ProgramOption::ConPrompt);
        m_boardWords = m_refresh.readBoardWords();
    }
    m_s.IsLoading = false;
    polling.startPolling();
    setBusy(false);
    m_s.BackDoorIsTalking = false;
}

void AdvancedSettingsWindow::refreshOption(ProgramOption id)
{
    QCheckBox *box = m_optionBoxes[id];
    setBox(box, m_programOptions.shownState(id, box->isChecked()), [this, id] {
        if (id != ProgramOption::AutoDryPoll)
            m_programOptions.Click(id, m_optionBoxes[id]->isChecked(), m_s.IsLoading);
    });
}

void AdvancedSettingsWindow::showRefreshed(const RefreshStep &step, const RefreshValue &v)
{
    const size_t i = size_t(step.index);
    switch (step.shows) {
    case RefreshStep::PageOptions: {
        for (const char *name : {"frmTKS", "frmOCS", "frmSAC", "frmSL", "frmTM", "frmFL", "frmRC", "frmCT"})
            if (auto *w = findChild<QWidget *>(QLatin1String(name)))
                w->show();
        m_cmdRefresh->show();
        m_cmdExport->show();
        const char *regen[] = {"optNever", "optMonth", "optYear"};
        if (const int r = m_p.state.user.ATRegen; r >= 0 && r <= 2)
            if (auto *o = findChild<QRadioButton *>(QLatin1String(regen[r])))
                o->setChecked(true);
        if (auto *l = findChild<QLabel *>(QStringLiteral("lblATLogFile")))
            l->setText(QStringLiteral("Current audit trail file: \r\n") + m_p.state.user.AuditFile);
        for (ProgramOption id : {ProgramOption::Prompt, ProgramOption::ClosePrompt, ProgramOption::AutoName,
                                 ProgramOption::SegNotes, ProgramOption::AutoDryPoll, ProgramOption::FindAllTaviks,
                                 ProgramOption::Filter})
            refreshOption(id);
        break;
    }
    case RefreshStep::Bits:
        for (const auto &[id, ticked] : v.ticks)
            setBox(m_bitBoxes[id], ticked, [this, id = id] { m_bits.Click(id, m_bitBoxes[id]->isChecked(), m_s.IsLoading); });
        break;
    case RefreshStep::SerialNumber:
        m_txtSN->showUnitValue(v.text);
        m_lblSN->setText(v.text);
        break;
    case RefreshStep::Offset: {
        m_heldOffset = qint16(v.number);
        m_txtOffset->setText(OffsetText(m_heldOffset));
        const QSignalBlocker block(m_vscroll2);
        m_vscroll2->setValue(-m_heldOffset);
        if (m_s.ServiceMode)
            m_txtSN->setFocus();
        break;
    }
    case RefreshStep::FirmwareVersion:
        setBusy(true);
        m_txtSV->showUnitValue(v.text);
        m_lblSV->setText(m_txtSV->text());
        break;
    case RefreshStep::Value:
        m_valueBoxes[i]->showUnitValue(v.text);
        break;
    case RefreshStep::UartCounter:
        m_heldUart = v.number;
        m_vscroll1->setValue(-m_heldUart);
        break;
    case RefreshStep::LinkOptions:
        m_lblHC2Ser->setText(m_p.state.unit.BoardSN);
        refreshOption(ProgramOption::OTComm);
        refreshOption(ProgramOption::FileEncryption);
        refreshOption(ProgramOption::AutoReadOnly);
        break;
    case RefreshStep::ControlMode:
        showUnitMode(v.text);
        break;
    case RefreshStep::FaultText:
        m_faultHeld[i] = v.text;
        m_faultBoxes[i]->showUnitValue(m_faultHeld[i]);
        break;
    case RefreshStep::AppendLabels:
        setAppendLabels(m_faultBoxes[0]->text());
        break;
    case RefreshStep::Limit:
        m_limitBoxes[i]->showUnitValue(v.text);
        break;
    }
}

// The unit's control mode brings up that mode's tune menu.
void AdvancedSettingsWindow::showUnitMode(const QString &mode)
{
    if (mode == QLatin1String("RC")) {
        selectTuneOption(false, TuneMode::Cascade, true);
        selectTuneOption(true, TuneMode::Cascade, true);
    } else if (mode == QLatin1String("TT")) {
        clearTuneOption(false, TuneMode::Cascade);
        selectTuneOption(false, TuneMode::TwoTemp, false);
        clearTuneOption(true, TuneMode::Cascade);
        selectTuneOption(true, TuneMode::TwoTemp, false);
    } else if (mode == QLatin1String("DY")) {
        clearTuneOption(false, TuneMode::TwoTemp);
        selectTuneOption(false, TuneMode::Dryer, false);
        clearTuneOption(true, TuneMode::TwoTemp);
        selectTuneOption(true, TuneMode::Dryer, false);
    } else if (mode == QLatin1String("SD")) {
        clearTuneOption(false, TuneMode::Dryer);
        selectTuneOption(false, TuneMode::SlowDamper, false);
        clearTuneOption(true, TuneMode::Dryer);
        selectTuneOption(true, TuneMode::SlowDamper, false);
    } else if (mode == QLatin1String("TO")) {
        clearTuneOption(true, TuneMode::SlowDamper);
        clearTuneOption(false, TuneMode::SlowDamper);
        selectTuneOption(true, TuneMode::TempOnly, false);
    }
}

} // namespace kv
