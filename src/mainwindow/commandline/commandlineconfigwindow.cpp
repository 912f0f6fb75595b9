#include "mainwindow/commandline/commandlineconfigwindow.h"
#include "platform/eventpump.h"
#include "platform/uistyle.h"
#include "link/formnames.h"

#include "windows/readablecolor.h"

#include "mainwindow/commandline/polllisteditor.h"
#include "link/polllist.h"

#include <QColor>
#include <QComboBox>
#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {
// Room for the widest of the commands the program comes with, in the box's own font: those show
// whole, and only a longer one scrolls in its box.
int usualCommandChars(const QFontMetrics &fm)
{
    int widest = fm.horizontalAdvance(QStringLiteral("?MM B600 FFFF"));
    for (const DefaultPollSlot &slot : DefaultPollList)
        widest = std::max(widest, fm.horizontalAdvance(QString::fromLatin1(slot.command)));
    // The box counts its room in widths of "X".
    const int x = std::max(1, fm.horizontalAdvance(QLatin1Char('X')));
    return (widest + x - 1) / x;
}

QString swatchStyle(quint32 bgr)
{
    return QStringLiteral("QLabel { background-color: %1; border: 1px solid black; }").arg(colorFromBgr(bgr).name());
}
} // namespace

CommandLineConfigWindow::CommandLineConfigWindow(PollListEditor &editor, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_editor(editor)
{
    setObjectName(formName(form::AuxCmd));
    setWindowTitle(QStringLiteral("Configure Command Line"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(pal);

    auto *outer = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    outer->addLayout(left, 1);

    m_grid = new QGridLayout;
    const auto heading = [this](const char *text) {
        auto *l = new QLabel(QString::fromLatin1(text), this);
        l->setStyleSheet(QStringLiteral("QLabel { %1 }")
                             .arg(ReadableColorRule(palette().color(QPalette::WindowText), palette().color(QPalette::Window))));
        return l;
    };
    m_grid->addWidget(heading("Command"), 0, 0);
    m_grid->addWidget(heading("Command Label"), 0, 2);
    // Rows close together: the longest command line (21 rows) fits a 700-pixel-high screen whole.
    m_grid->setVerticalSpacing(2);
    m_grid->setColumnStretch(0, 3);
    m_grid->setColumnStretch(2, 2);
    left->addLayout(m_grid);

    auto *buttons = new QHBoxLayout;
    m_save = new QPushButton(QStringLiteral("&Save Commands"), this);
    m_save->setObjectName(QStringLiteral("cmdSave"));
    m_default = new QPushButton(QStringLiteral("Revert to &Default"), this);
    m_default->setObjectName(QStringLiteral("cmdDefault"));
    buttons->addWidget(m_save);
    buttons->addWidget(m_default);
    left->addLayout(buttons);
    left->addStretch();

    m_vsb = new QScrollBar(Qt::Vertical, this);
    m_vsb->setObjectName(QStringLiteral("vsbPVnum"));
    outer->addWidget(m_vsb);

    // Each changes what a cycle records: between two cycles, never at a step of one, so that no
    // sample is taken half with one list and half with the other.
    connect(m_save, &QPushButton::clicked, this, [this] { save(); });
    connect(m_default, &QPushButton::clicked, this, [this] {
        EventPump::personGives(this, [this] { revertToDefault(); }, {.betweenCycles = true});
    });

    const int last = m_editor.Open();
    m_vsb->setRange(PollListEditor::MinLastRow, PollListEditor::MaxLastRow);
    m_vsb->setValue(last);
    connect(m_vsb, &QScrollBar::valueChanged, this, [this] { layoutRows(); });
    layoutRows();
}

QComboBox *CommandLineConfigWindow::cmbCmd(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].cmd : nullptr;
}

QLabel *CommandLineConfigWindow::shpColor(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].swatch : nullptr;
}

QLineEdit *CommandLineConfigWindow::txtCmdLbl(int row) const
{
    return row >= 0 && row < rowCount() ? m_rows[size_t(row)].label : nullptr;
}

void CommandLineConfigWindow::layoutRows()
{
    for (const Row &r : m_rows) {
        delete r.cmd;
        delete r.swatch;
        delete r.label;
    }
    m_rows.clear();
    const std::vector<PollEditorRow> rows = m_editor.rows(m_vsb->value());
    for (int i = 0; i < int(rows.size()); ++i) {
        const PollEditorRow &data = rows[size_t(i)];
        Row r;
        r.cmd = new QComboBox(this);
        r.cmd->setObjectName(QStringLiteral("cmbCmd%1").arg(i));
        r.cmd->setEditable(true);
        r.cmd->setInsertPolicy(QComboBox::NoInsert);
        // As wide as the usual commands, whatever it holds: a long one scrolls in its box.
        r.cmd->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        r.cmd->setMinimumContentsLength(usualCommandChars(r.cmd->fontMetrics()));
        r.cmd->addItems(data.choices);
        if (data.selected >= 0)
            r.cmd->setCurrentIndex(data.selected);
        else
            r.cmd->setEditText(data.command);
        r.swatch = new QLabel(this);
        r.swatch->setObjectName(QStringLiteral("shpColor%1").arg(i));
        r.swatch->setFixedSize(24, 16);
        r.swatch->installEventFilter(this);
        r.label = new QLineEdit(data.label, this);
        r.label->setObjectName(QStringLiteral("txtCmdLbl%1").arg(i));
        // A label such as "Auxiliary Temperature" shows whole.
        r.label->setMinimumWidth(r.label->fontMetrics().averageCharWidth() * 26 + 12);
        QLineEdit *label = r.label;
        // A choice the box reports while the window comes down reaches only what still stands.
        connect(r.cmd, qOverload<int>(&QComboBox::activated), label,
                [label, editor = &m_editor](int choice) { label->setText(editor->labelForChoice(choice)); });
        m_grid->addWidget(r.cmd, i + 1, 0);
        m_grid->addWidget(r.swatch, i + 1, 1);
        m_grid->addWidget(r.label, i + 1, 2);
        m_rows.push_back(r);
        showColor(i);
    }
    adjustSize();
}

void CommandLineConfigWindow::showColor(int row)
{
    m_rows[size_t(row)].swatch->setStyleSheet(swatchStyle(m_editor.EditHue[size_t(row)]));
}

void CommandLineConfigWindow::save()
{
    // The rows as they stood when Save was pressed.
    QStringList commands;
    QStringList labels;
    for (const Row &r : m_rows) {
        commands << r.cmd->currentText();
        labels << r.label->text();
    }
    EventPump::personGives(this, [this, commands, labels] { m_editor.Save(commands, labels); }, {.betweenCycles = true});
}

void CommandLineConfigWindow::revertToDefault()
{
    const int last = m_editor.RevertToDefault();
    if (last < 0)
        return;
    // Laid out again even when the bar already stands there.
    const QSignalBlocker block(m_vsb);
    m_vsb->setValue(last);
    layoutRows();
}

bool CommandLineConfigWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        for (int i = 0; i < rowCount(); ++i) {
            if (m_rows[size_t(i)].swatch == watched) {
                if (m_editor.pickColor(i))
                    showColor(i);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace kv
