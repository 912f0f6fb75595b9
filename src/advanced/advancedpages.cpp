// The Setup, Set Point Limits, Fault Labels and COM Test pages: their controls and what each hands to
// the page's logic.
#include "advanced/advancedsettingswindow.h"
#include "windows/inputgate.h"
#include "windows/named.h"

#include "windows/leavecommitedit.h"
#include "windows/toolwindow.h"
#include "windows/windowlife.h"
#include "link/conversions.h"
#include "link/programstate.h"
#include "link/services.h"
#include "platform/eventpump.h"
#include "platform/pollingoff.h"
#include "platform/sampletimer.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kv {

LeaveCommitEdit *AdvancedSettingsWindow::valueBox(const QString &name, QWidget *parent)
{
    auto *box = new LeaveCommitEdit(name, parent);
    sizeToValue(box);
    return box;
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
    InputGate::keysTalk(m_txtTXD); // each key goes to the unit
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

} // namespace kv
