#include "configuration/modbuspage.h"

#include "configuration/configpages.h"
#include "configuration/registerlabels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QVBoxLayout>

namespace kv::conf {

ModbusPage::ModbusPage(ConfigPages &pages, QWidget *parent) : QWidget(parent), m_pages(pages)
{
    ModbusEditor &m = m_pages.modbus;
    auto *grid = new QGridLayout(this);

    auto *reg = new QGroupBox(QStringLiteral("Regular Modbus Commands"), this);
    auto *rg = new QGridLayout(reg);
    auto *back = new QPushButton(QStringLiteral("<"), reg);
    back->setObjectName(QStringLiteral("cmdCmdBack"));
    auto *fwd = new QPushButton(QStringLiteral(">"), reg);
    fwd->setObjectName(QStringLiteral("cmdCmdForward"));
    auto *num = new QLineEdit(reg);
    num->setObjectName(QStringLiteral("lblCmdNum"));
    num->setMaxLength(2);
    m_cmdNum = num;
    num->installEventFilter(this);
    // "Command" names the number between the arrows, over it.
    rg->addWidget(new QLabel(QStringLiteral("Command"), reg), 0, 1, Qt::AlignHCenter | Qt::AlignBottom);
    rg->addWidget(back, 1, 0);
    rg->addWidget(num, 1, 1);
    rg->addWidget(fwd, 1, 2);
    const auto box = [&](const char *name, const char *caption, int row, QString ModbusEditor::*member) {
        rg->addWidget(new QLabel(QString::fromLatin1(caption), reg), row, 0);
        auto *e = new QLineEdit(reg);
        e->setObjectName(QString::fromLatin1(name));
        rg->addWidget(e, row, 1, 1, 2);
        m_fill.push_back([e, &m, member] {
            e->setText(m.*member);
            e->setEnabled(m.editable);
        });
        m_collect.push_back([e, &m, member] { m.*member = e->text().trimmed(); });
        e->installEventFilter(this);
        return e;
    };
    box("lblDvcAddress", "Device Address", 2, &ModbusEditor::device);
    rg->addWidget(new QLabel(QStringLiteral("Modbus Function"), reg), 3, 0);
    auto *fn = new QComboBox(reg);
    fn->setObjectName(QStringLiteral("cmbModCommand"));
    fn->setEditable(true);
    fn->addItems({QStringLiteral("Read"), QStringLiteral("Write")});
    rg->addWidget(fn, 3, 1, 1, 2);
    m_fill.push_back([fn, &m] {
        fn->setCurrentText(m.function);
        fn->setEnabled(m.editable);
    });
    m_collect.push_back([fn, &m] { m.function = fn->currentText(); });
    rg->addWidget(new QLabel(QStringLiteral("ORX Register"), reg), 4, 0);
    auto *orx = new QComboBox(reg);
    orx->setObjectName(QStringLiteral("cmbORXReg"));
    orx->setEditable(true);
    orx->addItems(BoardRegisterRows());
    orx->setToolTip(QStringLiteral("Yellow = volatile RAM address, White = non-volatile register address"));
    m_orxReg = orx;
    orx->installEventFilter(this);
    rg->addWidget(orx, 4, 1, 1, 2);
    m_fill.push_back([orx, &m] {
        orx->setCurrentText(m.boardRegister);
        orx->setEnabled(m.editable);
        orx->setStyleSheet(m.boardRegisterWhite ? QStringLiteral("QComboBox { background: #FFFFFF; }")
                                                : QStringLiteral("QComboBox { background: #FFFFC0; }"));
    });
    m_collect.push_back([orx, &m] { m.boardRegister = orx->currentText().trimmed(); });
    connect(orx, &QComboBox::activated, this, [this, orx](int row) {
        collect();
        m_pages.chooseBoardRegisterRow(orx->itemText(row));
        refresh();
    });
    box("lblExtReg", "Slave Register", 5, &ModbusEditor::slaveRegister);
    auto *imp = new QCheckBox(QStringLiteral("Use ORX register instead of RAM address"), reg);
    imp->setObjectName(QStringLiteral("chkORXImport"));
    auto *off = new QCheckBox(QStringLiteral("Apply temperature offset"), reg);
    off->setObjectName(QStringLiteral("chkTmpOffset"));
    off->setToolTip(QStringLiteral("Choose whether to apply a temperature offset to transferred value."));
    rg->addWidget(imp, 6, 0, 1, 3);
    rg->addWidget(off, 7, 0, 1, 3);
    m_fill.push_back([imp, off, &m] {
        imp->setChecked(m.orxImport);
        off->setChecked(m.tempOffset);
    });
    m_collect.push_back([imp, off, &m] {
        m.orxImport = imp->isChecked();
        m.tempOffset = off->isChecked();
    });
    connect(imp, &QCheckBox::clicked, this, [this, &m](bool on) {
        collect();
        m.boardRegisterWhite = on;
        refresh();
    });
    auto *save = new QPushButton(QStringLiteral("Save Cmd"), reg);
    save->setObjectName(QStringLiteral("cmdSaveCmd"));
    rg->addWidget(save, 8, 0, 1, 3);
    rg->setRowStretch(9, 1); // the rows together at the top of a taller group
    connect(save, &QPushButton::clicked, this, [this] {
        collect();
        m_pages.SaveModbusCommand();
        refresh();
    });
    connect(back, &QPushButton::clicked, this, [this] {
        m_pages.stepModbusCommand(-1);
        refresh();
    });
    connect(fwd, &QPushButton::clicked, this, [this] {
        m_pages.stepModbusCommand(1);
        refresh();
    });
    connect(num, &QLineEdit::returnPressed, this, [this, num, &m] {
        if (m_pages.enterModbusCommandNumber(num->text()))
            refresh();
        else // the box names the command the page holds, the one a save writes
            num->setText(QString::number(m.ModCmdNum));
    });
    m_fill.push_back([num, &m] { num->setText(QString::number(m.ModCmdNum)); });
    grid->addWidget(reg, 0, 0, 2, 1, Qt::AlignTop);

    auto *pre = new QGroupBox(QStringLiteral("Preset Modbus Commands"), this);
    auto *pv = new QVBoxLayout(pre);
    const std::pair<ModbusPreset, const char *> presets[] = {
        {ModbusPreset::None, "None"},
        {ModbusPreset::QVXAux, "Unit communicates with QVX (As Auxiliary Temp)"},
        {ModbusPreset::MultQVX, "Unit communicates with two QVXs"},
        {ModbusPreset::MRTD, "Unit commuicates with RTD Transmitter"},
        {ModbusPreset::SlvUnit1, "Set unit as master unit - slave Unit Controls RTD1 Only"},
        {ModbusPreset::SlvUnit2, "Set unit as master unit - slave Unit Controls RTD1 and RTD2"},
        {ModbusPreset::SlvUnit3,
         "Set unit as master unit - slave Unit Operates in Two Temp Mode and receives AO and WS from Master"},
    };
    const char *names[] = {"optNone", "optQVX_Aux", "optMultQVX", "optMRTD", "optSlvUnit1", "optSlvUnit2", "optSlvUnit3"};
    for (int i = 0; i < 7; ++i) {
        auto *o = new QRadioButton(QString::fromLatin1(presets[i].second), pre);
        o->setObjectName(QString::fromLatin1(names[i]));
        o->setAutoExclusive(false);
        const ModbusPreset p = presets[i].first;
        connect(o, &QRadioButton::clicked, this, [this, p](bool checked) {
            if (checked)
                m_pages.choosePreset(p);
            m_pages.valuesChanged();
        });
        m_fill.push_back([this, o, p] { o->setChecked(m_pages.values.modbusPreset == p); });
        pv->addWidget(o);
    }
    grid->addWidget(pre, 0, 1);

    auto *rot = new QGroupBox(QStringLiteral("Rotronic Commands"), this);
    auto *rv = new QHBoxLayout(rot);
    for (auto [name, value] : {std::pair{"optHC2", "7B46"}, std::pair{"optHM4", "7B48"}}) {
        auto *o = new QRadioButton(QString::fromLatin1(name + 3), rot);
        o->setObjectName(QString::fromLatin1(name));
        const QString v = QString::fromLatin1(value);
        connect(o, &QRadioButton::clicked, this, [this, v] { m_pages.writeRotronic(v); });
        rv->addWidget(o);
    }
    rv->addStretch(1);
    grid->addWidget(rot, 1, 1, Qt::AlignTop);

    auto *qvx = new QGroupBox(QStringLiteral("QVX"), this);
    auto *qg = new QGridLayout(qvx);
    for (int c = 0; c < 2; ++c) {
        qg->addWidget(new QLabel(c ? QStringLiteral("QVX2 SP Source") : QStringLiteral("QVX1 SP Source"), qvx), c, 0);
        auto *src = new QComboBox(qvx);
        src->setObjectName(c ? QStringLiteral("cmbQVX6_src") : QStringLiteral("cmbQVX2_src"));
        src->addItems(BoardRegisterRows());
        auto *sp = new QLineEdit(qvx);
        sp->setObjectName(c ? QStringLiteral("txtQVX2sp") : QStringLiteral("txtQVX1sp"));
        connect(src, &QComboBox::activated, this, [this, c](int row) {
            m_pages.qvxSourceChosen(c, row);
            m_pages.valuesChanged();
        });
        m_fill.push_back([this, src, sp, c] {
            const int row = c ? m_pages.values.qvx6Source : m_pages.values.qvx2Source;
            if (row >= 0)
                src->setCurrentIndex(row);
            sp->setText(c ? m_pages.modbus.qvx2SetPoint : m_pages.modbus.qvx1SetPoint);
            sp->setReadOnly(!(c ? m_pages.modbus.qvx2Editable : m_pages.modbus.qvx1Editable));
        });
        qg->addWidget(src, c, 1);
        qg->addWidget(sp, c, 2);
    }
    grid->addWidget(qvx, 2, 0, Qt::AlignTop);
    grid->setRowStretch(3, 1);
    m_pages.addView(this, [this] { refresh(); });
    refresh();
}

void ModbusPage::collect()
{
    for (auto &c : m_collect)
        c();
}

void ModbusPage::refresh()
{
    m_filling = true;
    for (auto &f : m_fill)
        f();
    m_filling = false;
}

bool ModbusPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        if (auto *box = qobject_cast<QLineEdit *>(watched)) // the whole text, ready to be typed over
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
    if (watched == m_cmdNum && event->type() == QEvent::FocusOut) {
        // A number typed but never entered is not the command shown: the box goes back to it.
        static_cast<QLineEdit *>(m_cmdNum)->setText(QString::number(m_pages.modbus.ModCmdNum));
    }
    if (watched == m_orxReg && event->type() == QEvent::FocusOut) {
        // Leaving the box leaves just the register address of a chosen row.
        auto *orx = static_cast<QComboBox *>(m_orxReg);
        orx->setCurrentText(orx->currentText().left(4));
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kv::conf
