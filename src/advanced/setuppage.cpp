/*
 * Builds the controls of one settings page and carries values both ways between them and the unit.
 * The constructor creates the grid, then three builders fill it and connect the handlers. Readings
 * come in through the show functions; what the operator enters goes out through m_values, m_bits
 * and m_programOptions, whose answer decides what the control shows afterwards. For the offset and
 * the UART counter that answer is only yes or no, so the page holds the last known value to fall
 * back on.
 */
#include "advanced/setuppage.h"

#include "advanced/backdoorparts.h"
#include "advanced/backdoorsession.h"
#include "advanced/settingsexport.h"
#include "advanced/unitvalues.h"
#include "link/conversions.h"
#include "link/door.h"
#include "link/programstate.h"
#include "link/unitwrite.h"
#include "windows/leavecommitedit.h"
#include "windows/named.h"
#include "windows/windowlife.h"
#include "platform/eventpump.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kv {

namespace {

// A box set as the refresh sets it: its handler runs when the box changes.
void setBox(QCheckBox *box, bool ticked, const std::function<void()> &handler)
{
    // A box that already agrees is left alone and its handler does not run. A null box is skipped
    // too, as when showBits meets an id that has no box.
    if (!box || box->isChecked() == ticked)
        return;
    {
        // Keeps toggled silent. setChecked does not emit clicked, the signal the page's handlers
        // listen to, so the handler is called by hand afterwards.
        const QSignalBlocker block(box);
        box->setChecked(ticked);
    }
    if (handler)
        handler();
}

} // namespace

SetupPage::SetupPage(QWidget *window, const BackdoorParts &parts, BackdoorSession &session, UnitValues &values,
                     OptionBits &bits, ProgramOptions &options, QWidget *parent)
    : SettingsPage(PageSetup, window, parent), m_p(parts), m_s(session), m_values(values), m_bits(bits),
      m_programOptions(options)
{
    // Must come first: the builders fetch this grid through layout() and cast it without a check.
    new QGridLayout(this);
    buildUnitValues();
    buildOptionBits();
    buildProgramOptions();

    auto *grid = static_cast<QGridLayout *>(layout());
    m_cmdRefresh = new QPushButton(QStringLiteral("Refresh All"), this);
    m_cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    m_cmdExport = new QPushButton(QStringLiteral("Export Settings"), this);
    m_cmdExport->setObjectName(QStringLiteral("cmdExport"));
    grid->addWidget(m_cmdRefresh, 4, 0);
    grid->addWidget(m_cmdExport, 4, 1);
    connect(m_cmdRefresh, &QPushButton::clicked, this,
            [this] { personGives(owner(), command::cmdRefresh, [this] { emit refreshAsked(); }); });
    connect(m_cmdExport, &QPushButton::clicked, this, personGivesSlot(owner(), [this] { emit exportAsked(); }));
}

void SetupPage::buildUnitValues()
{
    auto *sac = new QWidget(this);
    sac->setObjectName(QStringLiteral("frmSAC"));
    auto *sacGrid = new QGridLayout(sac);
    int row = 0;
    // One reading has two controls in its row: this label and a box. The box is a service field,
    // and enterServiceMode hides the label.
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
    addServiceField(m_txtSN);
    addServiceField(m_txtSV);

    m_txtOffset = label(QStringLiteral("00.00"), sac, QStringLiteral("txtOffset"));
    m_vscroll2 = new QScrollBar(Qt::Vertical, sac);
    m_vscroll2->setObjectName(QStringLiteral("VScroll2"));
    // The bar holds minus the offset in hundredths: its top (the minimum) is the highest offset,
    // so that the up arrow raises it, as VScroll1 does with its count.
    m_vscroll2->setRange(-10000, 10000);
    // An arrow step is 10 hundredths, or 0.10. With the sign turned, a bar value of -250 is an
    // offset of 2.50.
    m_vscroll2->setSingleStep(10);
    m_vscroll2->setPageStep(2);
    // Nothing is connected to valueChanged yet, so setting the start values of the two bars leaves
    // the label at 00.00 and applies no preset.
    m_vscroll2->setValue(-10000);
    m_vscroll3 = new QScrollBar(Qt::Vertical, sac);
    m_vscroll3->setObjectName(QStringLiteral("VScroll3"));
    m_vscroll3->setRange(0, 3);
    m_vscroll3->setValue(1);
    // The offset goes to the unit when the operator leaves either bar inside the window.
    for (QScrollBar *s : {m_vscroll2, m_vscroll3}) {
        s->setFocusPolicy(Qt::StrongFocus);
        // Moving a bar changes only the label; the write waits until the bar is left. A write that
        // succeeds makes the bar's value the new fallback, and qint16 is wide enough because the
        // range ends at 10000.
        whenLeftInsideWindow(s, [this] {
            const WindowHandler talking(owner());
            const BusyPointer::Hold busy;
            if (m_values.WriteOffset(m_txtOffset->text())) {
                m_heldOffset = static_cast<qint16>(-m_vscroll2->value());
            } else {
                // The blocked signal cannot update the label, so the label is set by hand from the
                // same held value.
                const QSignalBlocker block(m_vscroll2);
                m_vscroll2->setValue(-m_heldOffset);
                m_txtOffset->setText(OffsetText(m_heldOffset));
            }
        });
    }
    sacGrid->addWidget(label(QStringLiteral("Temperature Offset"), sac), row, 0);
    sacGrid->addWidget(m_txtOffset, row, 1);
    auto *scrolls = new QHBoxLayout;
    scrolls->addWidget(m_vscroll2);
    scrolls->addWidget(m_vscroll3);
    sacGrid->addLayout(scrolls, row++, 2);
    connect(m_vscroll2, &QScrollBar::valueChanged, this, [this](int v) { m_txtOffset->setText(OffsetText(-v)); });
    // A preset works through the first bar, whose valueChanged updates the label. The bounds test
    // keeps a position without a preset from reading past the table.
    connect(m_vscroll3, &QScrollBar::valueChanged, this, [this](int v) {
        const WindowHandler talking(owner());
        if (v >= 0 && v < int(OffsetPresets.size()))
            m_vscroll2->setValue(-OffsetPresets[v]);
    });

    // The index i ties the table row to the slot in m_valueBoxes and to the value that writeValue
    // and showValue work on.
    for (int i = 0; i < int(UnitValueBoxes.size()); ++i) {
        const UnitValueBox &b = UnitValueBoxes[i];
        auto *box = valueBox(QLatin1String(b.name), sac);
        m_valueBoxes[i] = box;
        sacGrid->addWidget(label(QLatin1String(b.caption), sac), row, 0);
        sacGrid->addWidget(box, row++, 1);
        connect(box, &LeaveCommitEdit::commitRequested, this, [this, i, box] {
            const WindowHandler talking(owner());
            // The box holds the value on its way as the unit will show it (which makes it the
            // box's start: the old value is taken first).
            const QString entered = box->text();
            const QString old = box->startText();
            box->showUnitValue(UnitValues::judgedValue(i, entered));
            // This coroutine starts at once and the handler returns at its first suspension. QCoro
            // lets it run to its end although the returned Task is dropped.
            writeValue(this, m_values.parts(), i, entered, old);
        });
    }

    m_lblUART = label(QStringLiteral("0"), sac, QStringLiteral("lblUART"));
    m_vscroll1 = new QScrollBar(Qt::Vertical, sac);
    m_vscroll1->setObjectName(QStringLiteral("VScroll1"));
    // The bar holds minus the counter, so its top, -255, means 255 and its bottom means 0.
    m_vscroll1->setRange(-255, 0);
    m_vscroll1->setPageStep(2);
    m_vscroll1->setFocusPolicy(Qt::StrongFocus);
    whenLeftInsideWindow(m_vscroll1, [this] {
        const WindowHandler talking(owner());
        const BusyPointer::Hold busy;
        // After a refusal the bar moves back without a signal blocker, because valueChanged is
        // what puts the label right.
        if (m_values.WriteUartCounter(-m_vscroll1->value()))
            m_heldUart = -m_vscroll1->value();
        else
            m_vscroll1->setValue(-m_heldUart);
    });
    auto *uartCaption = label(QStringLiteral("UART reset (sec)"), sac, QStringLiteral("lblUARTlbl"));
    sacGrid->addWidget(uartCaption, row, 0);
    sacGrid->addWidget(m_lblUART, row, 1);
    sacGrid->addWidget(m_vscroll1, row++, 2);
    addServiceField(uartCaption);
    addServiceField(m_lblUART);
    addServiceField(m_vscroll1);
    connect(m_vscroll1, &QScrollBar::valueChanged, this, [this](int v) { m_lblUART->setText(QString::number(-v)); });

    m_lblHC2Ser = label(QString(), sac, QStringLiteral("lblHC2Ser"));
    sacGrid->addWidget(label(QStringLiteral("HC2 Serial Number"), sac), row, 0);
    sacGrid->addWidget(m_lblHC2Ser, row++, 1);
    sacGrid->setRowStretch(row, 1);

    // setText does not emit textEdited, so cutting the text to seven characters does not call this
    // handler again.
    connect(m_txtSN, &QLineEdit::textEdited, this, [this](const QString &t) {
        const WindowHandler talking(owner());
        if (!m_s.IsLoading && t.size() > 7) {
            m_txtSN->setText(t.left(7));
            m_txtSN->setCursorPosition(7);
        }
    });
    // textChanged also fires for text set by the program, so a long version is cut however it
    // arrives: 12345 becomes 1234. The inner setText runs the handler once more, and four
    // characters pass the test.
    connect(m_txtSV, &QLineEdit::textChanged, this, [this](const QString &t) {
        const WindowHandler talking(owner());
        if (t.size() > 4) {
            m_txtSV->setText(t.left(4));
            m_txtSV->setCursorPosition(4);
        }
    });
    connect(m_txtSN, &LeaveCommitEdit::commitRequested, this, [this] {
        const WindowHandler talking(owner());
        const BusyPointer::Hold busy;
        QString old = m_txtSN->startText();
        m_txtSN->showUnitValue(m_values.CommitSerialNumber(m_txtSN->text(), old, m_s.IsLoading));
    });
    connect(m_txtSV, &LeaveCommitEdit::commitRequested, this, [this] {
        const WindowHandler talking(owner());
        const BusyPointer::Hold busy;
        m_txtSV->showUnitValue(m_values.CommitFirmwareVersion(m_txtSV->text()));
    });
    static_cast<QGridLayout *>(layout())->addWidget(sac, 0, 0, 3, 1);
}

// Takes its parameters by value because the coroutine can outlive the call that started it. The
// page is held by a QPointer, which turns null if the page is deleted meanwhile. The stands test
// is handed to commitValue and also decides here whether the result may still be shown.
QCoro::Task<> SetupPage::writeValue(QPointer<SetupPage> page, BackdoorParts p, int i, QString text, QString old)
{
    const EventPump::PersonsRoutine theirs;
    const WriteSession session = WriteSession::of(p.state);
    const ProgramState &state = p.state;
    const std::function<bool()> stands = [page, session, &state] { return page && WriteSession::of(state) == session; };
    const UnitValues::ValueCommit end = co_await UnitValues::commitValue(p, Door::Awaited, i, text, old, stands);
    // Shown in a turn of the window's own work, behind what the person gave meanwhile.
    co_await EventPump::OwnTurn{};
    // Asked again after the last suspension, since the page may have gone during that turn; page
    // is dereferenced only behind this test.
    if (stands())
        page->m_valueBoxes[size_t(i)]->showUnitValue(end.shown);
}

void SetupPage::buildOptionBits()
{
    auto *grid = static_cast<QGridLayout *>(layout());
    auto *tks = new QGroupBox(QStringLiteral("Tavik Settings"), this);
    tks->setObjectName(QStringLiteral("frmTKS"));
    auto *ocs = new QGroupBox(QStringLiteral("ORX Controller Settings"), this);
    ocs->setObjectName(QStringLiteral("frmOCS"));
    auto *tksLayout = new QVBoxLayout(tks);
    auto *ocsLayout = new QVBoxLayout(ocs);
    for (const OptionBitBox &b : OptionBitBoxes) {
        const QString frame = QLatin1String(b.frame);
        // A box whose frame names neither group becomes a child of the page itself and goes to row
        // 3, below the groups.
        QWidget *holder = frame == QLatin1String("frmTKS") ? static_cast<QWidget *>(tks)
                          : frame == QLatin1String("frmOCS") ? static_cast<QWidget *>(ocs)
                                                             : this;
        auto *box = new QCheckBox(QLatin1String(b.caption), holder);
        box->setObjectName(QLatin1String(b.name));
        box->setToolTip(QLatin1String(b.toolTip));
        if (holder == tks)
            tksLayout->addWidget(box);
        else if (holder == ocs)
            ocsLayout->addWidget(box);
        else
            grid->addWidget(box, 3, 1);
        m_bitBoxes[b.id] = box;
        const OptionBit id = b.id;
        connect(box, &QCheckBox::clicked, this, personGivesSlot(owner(), [this, id, box](bool ticked) {
            // A change the unit did not take leaves the box showing the unit's setting.
            const bool taken = m_bits.Click(id, ticked, m_s.IsLoading);
            // The box has already flipped when clicked arrives, so !ticked restores the former
            // state. During loading the new state stays, whatever Click returned.
            const QSignalBlocker block(box);
            box->setChecked(taken || m_s.IsLoading ? ticked : !ticked);
        }));
        // Without a non-empty auditEnabled text the box gets no filter, and its presses do not
        // reach MousePress.
        if (*b.auditEnabled)
            box->installEventFilter(this);
    }
    grid->addWidget(tks, 0, 1);
    grid->addWidget(ocs, 1, 1);
}

void SetupPage::buildProgramOptions()
{
    m_frmVntl = new QGroupBox(QStringLiteral("Vantrel Settings"), this);
    m_frmVntl->setObjectName(QStringLiteral("frmVntl"));
    auto *vntl = new QVBoxLayout(m_frmVntl);
    for (const ProgramOptionBox &b : ProgramOptionBoxes) {
        auto *box = new QCheckBox(QLatin1String(b.caption), m_frmVntl);
        box->setObjectName(QLatin1String(b.name));
        vntl->addWidget(box);
        m_optionBoxes[b.id] = box;
        if (b.serviceOnly)
            addServiceField(box);
        const ProgramOption id = b.id;
        if (id == ProgramOption::AutoDryPoll || id == ProgramOption::FindAllTaviks)
            box->installEventFilter(this);
        if (id == ProgramOption::AutoDryPoll)
            continue; // the mouse press decides; the click has no handler
        if (id == ProgramOption::AutoReadOnly)
            box->setToolTip(QStringLiteral("The key R switches read only mode by hand."));
        connect(box, &QCheckBox::clicked, this, personGivesSlot(owner(), [this, id, box](bool ticked) {
            // Here Click returns the state to show, not whether the change was taken as with the
            // option bits.
            const bool shown = m_programOptions.Click(id, ticked, m_s.IsLoading);
            const QSignalBlocker block(box);
            box->setChecked(shown);
        }));
    }
    m_txtFilter = valueBox(QStringLiteral("txtFilter"), m_frmVntl);
    vntl->addWidget(m_txtFilter);
    addServiceField(m_txtFilter);
    connect(m_txtFilter, &LeaveCommitEdit::commitRequested, this,
            [this] { m_txtFilter->showUnitValue(m_programOptions.CommitFilter(m_txtFilter->text())); });
    static_cast<QGridLayout *>(layout())->addWidget(m_frmVntl, 2, 1);
}

// Runs before the box handles the press, so isChecked() still gives the state before the click.
// The box pointer is looked up in both maps to find its id, and the base class result lets the
// press go on to the box.
bool SetupPage::eventFilter(QObject *obj, QEvent *e)
{
    // Only the presses of the boxes that audit them are this page's; everything else passes.
    if (e->type() != QEvent::MouseButtonPress)
        return SettingsPage::eventFilter(obj, e);
    auto *box = qobject_cast<QCheckBox *>(obj);
    if (!box)
        return SettingsPage::eventFilter(obj, e);
    const WindowHandler talking(owner());
    for (const auto &[id, b] : m_bitBoxes)
        if (b == box)
            m_bits.MousePress(id, box->isChecked());
    for (const auto &[id, b] : m_optionBoxes)
        if (b == box && (id == ProgramOption::AutoDryPoll || id == ProgramOption::FindAllTaviks))
            m_programOptions.MousePress(id, box->isChecked());
    return SettingsPage::eventFilter(obj, e);
}

void SetupPage::showSerialNumber(const QString &sn)
{
    m_txtSN->showUnitValue(sn);
    m_lblSN->setText(sn);
}

void SetupPage::showFirmwareVersion(const QString &sv)
{
    m_txtSV->showUnitValue(sv);
    // Read back from the box, so that the label shows the same text, including any cut to four
    // characters.
    m_lblSV->setText(m_txtSV->text());
}

// The bar's signal is blocked because its range ends at 10000: for an offset of 12000 the bar
// would stop at -10000, and its handler would replace the label's correct text.
void SetupPage::showOffset(qint16 offset)
{
    m_heldOffset = offset;
    m_txtOffset->setText(OffsetText(m_heldOffset));
    const QSignalBlocker block(m_vscroll2);
    m_vscroll2->setValue(-m_heldOffset);
    if (m_s.ServiceMode)
        m_txtSN->setFocus();
}

void SetupPage::showValue(int i, const QString &text) { m_valueBoxes[size_t(i)]->showUnitValue(text); }

void SetupPage::showUartCounter(int count)
{
    m_heldUart = count;
    m_vscroll1->setValue(-m_heldUart);
}

void SetupPage::showBoardSerial(const QString &sn) { m_lblHC2Ser->setText(sn); }

void SetupPage::showBits(const std::vector<std::pair<OptionBit, bool>> &ticks)
{
    // Click runs only for boxes whose state changes. Its result is not used, so the box keeps the
    // state that was read.
    for (const auto &[id, ticked] : ticks)
        setBox(m_bitBoxes[id], ticked, [this, id = id] { m_bits.Click(id, m_bitBoxes[id]->isChecked(), m_s.IsLoading); });
}

void SetupPage::refreshOption(ProgramOption id)
{
    QCheckBox *box = m_optionBoxes[id];
    // m_programOptions works out the state to show from the box's present one. For AutoDryPoll the
    // box changes but no Click follows, just as its clicked signal has no handler.
    setBox(box, m_programOptions.shownState(id, box->isChecked()), [this, id] {
        if (id != ProgramOption::AutoDryPoll)
            m_programOptions.Click(id, m_optionBoxes[id]->isChecked(), m_s.IsLoading);
    });
}

void SetupPage::showFilter(int points) { m_txtFilter->setText(QString::number(points)); }

void SetupPage::showButtons()
{
    m_cmdRefresh->show();
    m_cmdExport->show();
}

void SetupPage::giveOptionsWholePage()
{
    auto *grid = static_cast<QGridLayout *>(layout());
    // Taken out of its old cell, then added again over rows 0 to 3, which leaves the buttons in
    // row 4 free. The controls beneath are covered, not hidden, so the group box needs a filled
    // background and the top place.
    grid->removeWidget(m_frmVntl);
    grid->addWidget(m_frmVntl, 0, 0, 4, 2);
    m_frmVntl->setAutoFillBackground(true);
    m_frmVntl->raise();
}

// isHidden() gives the button's own setting. isVisible() is also false while the page is off
// screen, and the toggle could then not hide the button.
void SetupPage::toggleExport() { m_cmdExport->setVisible(m_cmdExport->isHidden()); }

void SetupPage::enterServiceMode()
{
    showServiceFields(true);
    m_lblSN->hide();
    m_lblSV->hide();
}

// The indexes 0 to 4 follow the row order of UnitValueBoxes, so reordering that table would put
// values under the wrong captions in the report. The limits and fault labels are not filled here.
// A blank sn makes SettingsExport refuse the export.
void SetupPage::fillExport(ExportFields &f) const
{
    f.sn = m_txtSN->text();
    f.sv = m_txtSV->text();
    f.offset = m_txtOffset->text();
    f.awsp = m_valueBoxes[0]->text();
    f.ltsp = m_valueBoxes[1]->text();
    f.ltdb = m_valueBoxes[2]->text();
    f.ltSetPoint = m_valueBoxes[3]->text();
    f.ltOffset = m_valueBoxes[4]->text();
    f.fwsp = m_bitBoxes.at(OptionBit::FWSP)->isChecked();
    f.rtdCal = m_bitBoxes.at(OptionBit::H20)->isChecked();
    f.standby = m_bitBoxes.at(OptionBit::Stby)->isChecked();
    f.autoMode = m_bitBoxes.at(OptionBit::Auto)->isChecked();
}

} // namespace kv
