/*
 * Builds a page with two matching register sides, panel and board, and two audit trail buttons.
 * The RegisterEditor holds the state and does the reading and writing; the controls show it. A
 * register action runs collect() to copy the controls into the editor, then the editor's call,
 * then refresh() to show the result. Both copies cover both sides, so text typed on one side
 * survives an action on the other. m_filling is set while refresh() runs, so that the signals its
 * own changes raise neither start reads nor copy half-filled controls back.
 */
#include "configuration/addressmodifypage.h"
#include "windows/windowlife.h"

#include "configuration/configcontroller.h"
#include "configuration/registereditor.h"
#include "configuration/registerlabels.h"
#include "windows/leavecommitedit.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kv::conf {

// Both sides have to be built before refresh(), which writes to the controls of each.
AddressModifyPage::AddressModifyPage(RegisterEditor &editor, ConfigController &controller, QWidget *parent)
    : QWidget(parent), m_editor(editor), m_ctl(controller)
{
    auto *top = new QVBoxLayout(this);
    auto *sides = new QHBoxLayout;
    sides->addWidget(buildSide(m_panel, true));
    sides->addWidget(buildSide(m_board, false));
    top->addLayout(sides);
    auto *buttons = new QHBoxLayout;
    auto *erase = new QPushButton(QStringLiteral("Erase ATLog File"), this);
    erase->setObjectName(QStringLiteral("Command4"));
    auto *add = new QPushButton(QStringLiteral("Add AT Log Entry"), this);
    add->setObjectName(QStringLiteral("Command5"));
    buttons->addWidget(erase);
    buttons->addWidget(add);
    buttons->addStretch();
    top->addLayout(buttons);
    connect(erase, &QPushButton::clicked, this, [this] { personGives(window(), [this] { m_ctl.EraseAuditTrail(); }); });
    connect(add, &QPushButton::clicked, this, [this] { personGives(window(), [this] { m_ctl.AddAuditEntry(); }); });
    refresh();
}

// Makes one side's controls, stores them in c and returns the box that holds them. isPanel picks
// the object names, scroll range, list rows and editor calls; most board names add a 2, as in
// txtAddress2.
QWidget *AddressModifyPage::buildSide(SideControls &c, bool isPanel)
{
    const QString n = isPanel ? QString() : QStringLiteral("2");
    auto *box = new QWidget(this);
    auto *g = new QGridLayout(box);
    g->addWidget(new QLabel(QStringLiteral("Address:"), box), 0, 0);
    g->addWidget(new QLabel(QStringLiteral("Current Value"), box), 0, 2);
    // An address typed and left (or entered) is read at once.
    c.address = new LeaveCommitEdit(QStringLiteral("txtAddress") + n, box);
    c.address->setMaxLength(4);
    c.scroll = new QScrollBar(Qt::Horizontal, box);
    c.scroll->setObjectName(isPanel ? QStringLiteral("HScroll1") : QStringLiteral("HScroll2"));
    c.scroll->setRange(0, isPanel ? PanelScrollMax : BoardScrollMax);
    c.scroll->setSingleStep(1);
    c.scroll->setPageStep(2);
    c.data = new QLabel(QStringLiteral("----"), box);
    c.data->setObjectName(QStringLiteral("lblData") + n);
    c.suffix = new QLabel(QStringLiteral("h"), box);
    c.suffix->setObjectName(QStringLiteral("lblHex") + n);
    c.decimal = new QCheckBox(QStringLiteral("Show Decimal"), box);
    c.decimal->setObjectName(QStringLiteral("chkDecimal") + n);
    if (isPanel)
        c.decimal->setToolTip(QStringLiteral("Decimal entry converted to Hex"));
    c.ascii = new QCheckBox(QStringLiteral("to ASCII"), box);
    c.ascii->setObjectName(QStringLiteral("chkASCII") + n);
    c.ascii->setToolTip(QStringLiteral(
        "Text converted to ASCII.  Check this box to change SN and Access Codes (SN must not exceed 7 characters)."));
    // The value "Change to:" writes.
    c.entry = new LeaveCommitEdit(QStringLiteral("txtData") + n, box);
    c.entry->setText(QStringLiteral("0000"));
    c.write = new QPushButton(QStringLiteral("Change to:"), box);
    c.write->setObjectName(isPanel ? QStringLiteral("cmdMM") : QStringLiteral("cmdAM"));
    auto *caption = new QLabel(isPanel ? QStringLiteral("Tavik Registers") : QStringLiteral("ORX Registers"), box);
    caption->setObjectName(isPanel ? QStringLiteral("Label19") : QStringLiteral("Label31"));
    c.list = new QListWidget(box);
    c.list->setObjectName(isPanel ? QStringLiteral("List1") : QStringLiteral("List2"));
    c.list->addItems(isPanel ? PanelRegisterLabels() : BoardRegisterRows());

    g->addWidget(c.address, 1, 0);
    g->addWidget(c.data, 1, 2);
    g->addWidget(c.suffix, 1, 3);
    g->addWidget(c.scroll, 2, 0, 1, 4);
    g->addWidget(c.decimal, 3, 0);
    g->addWidget(c.ascii, 3, 2);
    g->addWidget(c.write, 4, 0);
    g->addWidget(c.entry, 4, 2);
    g->addWidget(caption, 5, 0, 1, 4);
    g->addWidget(c.list, 6, 0, 1, 4);

    // A QLabel has no clicked signal, so clicks on the value and the caption are caught in
    // eventFilter().
    c.data->installEventFilter(this);
    if (isPanel)
        caption->installEventFilter(this); // jumps to B62C
    connect(c.address, &LeaveCommitEdit::commitRequested, this, [this, isPanel] {
        const WindowHandler handler(window());
        collect();
        isPanel ? m_editor.ReadPanelRegister() : m_editor.ReadBoardRegister();
        refresh();
    });
    connect(c.scroll, &QScrollBar::valueChanged, this, [this, isPanel](int v) {
        if (m_filling)
            return;
        // v is captured by value: the action takes its turn among the window's others and must use
        // the position this signal carried.
        personGives(window(), [this, isPanel, v] {
            collect();
            isPanel ? m_editor.setPanelScroll(v) : m_editor.setBoardScroll(v);
            refresh();
        });
    });
    if (isPanel)
        connect(c.scroll, &QScrollBar::sliderMoved, this,
                [this](int v) { m_panel.address->setText(RegisterEditor::panelDragAddress(v)); });
    c.scroll->setTracking(false); // a drag writes the address while moving and reads once, on release
    connect(c.write, &QPushButton::clicked, this, [this, isPanel] {
        personGives(window(), [this, isPanel] {
            collect();
            isPanel ? m_editor.WritePanelRegister() : m_editor.WriteBoardRegister();
            refresh();
        });
    });
    connect(c.list, &QListWidget::itemClicked, this, [this, isPanel, list = c.list](QListWidgetItem *item) {
        // The row is looked up now and captured as a number, so the action does not depend on the
        // item still existing when its turn comes.
        const int row = list->row(item);
        personGives(window(), [this, isPanel, row] {
            collect();
            isPanel ? m_editor.panelListClicked(row) : m_editor.boardListClicked(row);
            refresh();
        });
    });
    for (QCheckBox *cb : {c.decimal, c.ascii})
        connect(cb, &QCheckBox::toggled, this, [this] {
            // Without this test, setChecked(s.decimal) during refresh() would run collect() and
            // overwrite the editor's new ascii flag with the old tick.
            if (!m_filling)
                collect();
        });
    return box;
}

// Copies both sides into the editor. The address loses surrounding blanks, while the entry is
// taken as typed. The scroll position is not copied here; it reaches the editor through its own
// setters.
void AddressModifyPage::collect()
{
    const auto take = [](SideControls &c, EditorSide &s) {
        s.address = c.address->text().trimmed();
        s.decimal = c.decimal->isChecked();
        s.ascii = c.ascii->isChecked();
        s.entry = c.entry->text();
    };
    take(m_panel, m_editor.panel);
    take(m_board, m_editor.board);
}

// Leaves the entry box alone, so a value waiting to be written is still there after a read.
void AddressModifyPage::fill(SideControls &c, const EditorSide &s)
{
    c.address->showUnitValue(s.address);
    c.scroll->setValue(s.scroll);
    // A null string keeps the old text, at first "----"; an empty but non-null string would clear
    // the label.
    if (!s.data.isNull())
        c.data->setText(s.data);
    c.suffix->setText(s.suffix);
    c.decimal->setChecked(s.decimal);
    c.ascii->setChecked(s.ascii);
}

void AddressModifyPage::refresh()
{
    m_filling = true;
    fill(m_panel, m_editor.panel);
    fill(m_board, m_editor.board);
    m_filling = false;
}

bool AddressModifyPage::eventFilter(QObject *watched, QEvent *event)
{
    // The last test is for the caption, which is not kept in SideControls. The event is still
    // passed on below, so the label handles it as usual.
    if (event->type() == QEvent::MouseButtonRelease
        && (watched == m_panel.data || watched == m_board.data || qobject_cast<QLabel *>(watched))) {
        personGives(window(), [this, watched] { dataClicked(watched); });
    }
    return QWidget::eventFilter(watched, event);
}

void AddressModifyPage::dataClicked(QObject *watched)
{
    {
        // The value labels are tested first, because the caption test below accepts any QLabel and
        // would match them too.
        if (watched == m_panel.data) {
            // Re-reads the address of the thumb, not a typed one.
            m_editor.panel.address = QStringLiteral("%1")
                                         .arg(RegisterEditor::panelAddressOfPosition(m_editor.panel.scroll), 4, 16,
                                              QLatin1Char('0'))
                                         .toUpper();
            collect();
            // collect() has just put the text of the address box into the editor, so the address
            // of the scroll position is set after it. It is padded to four hex digits in capitals:
            // 0x2c gives 002C.
            m_editor.panel.address = QStringLiteral("%1")
                                         .arg(RegisterEditor::panelAddressOfPosition(m_editor.panel.scroll), 4, 16,
                                              QLatin1Char('0'))
                                         .toUpper();
            m_editor.ReadPanelRegister();
            refresh();
        } else if (watched == m_board.data) {
            // Here the typed address stands: collect() takes it and the read uses it.
            collect();
            m_editor.ReadBoardRegister();
            refresh();
        } else if (qobject_cast<QLabel *>(watched)) {
            collect();
            m_editor.setPanelScroll(44); // "Tavik Registers": B62C
            refresh();
        }
    }
}

} // namespace kv::conf
