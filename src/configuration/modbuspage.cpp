/*
 * Lets a person edit one Modbus command at a time, next to presets, Rotronic options and QVX
 * sources that act when clicked or chosen. The constructor builds the widgets and stores closures
 * in three lists: m_fill and m_fillEditor copy from the shared ConfigPages object into the
 * controls, and m_collect copies the command controls back. A refresh runs m_fill each time but
 * m_fillEditor only when modbus.shown differs from m_editorShown, which keeps a half-typed
 * command. Saving depends on the order collect, SaveModbusCommand, refresh.
 */
#include "configuration/modbuspage.h"
#include "windows/windowlife.h"

#include "configuration/configpages.h"
#include "configuration/registerlabels.h"
#include "windows/leavecommitedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace kv::conf {

ModbusPage::ModbusPage(ConfigPages &pages, QWidget *parent) : QWidget(parent), m_pages(pages)
{
    // Refers to the object inside m_pages, not a copy, so the closures that capture m by reference
    // still work on the live command after the constructor returns. The ConfigPages passed in must
    // therefore outlive this page.
    ModbusEditor &m = m_pages.modbus;
    auto *grid = new QGridLayout(this);

    auto *reg = new QGroupBox(QStringLiteral("Regular Modbus Commands"), this);
    auto *rg = new QGridLayout(reg);
    auto *back = new QPushButton(QStringLiteral("<"), reg);
    back->setObjectName(QStringLiteral("cmdCmdBack"));
    auto *fwd = new QPushButton(QStringLiteral(">"), reg);
    fwd->setObjectName(QStringLiteral("cmdCmdForward"));
    // Only Enter shows the command typed: a number left without it is not the command shown.
    auto *num = new LeaveCommitEdit(QStringLiteral("lblCmdNum"), reg, LeaveCommitEdit::Leaving::DropsEntry);
    num->setMaxLength(2);
    // "Command" names the number between the arrows, over it.
    auto *commandCaption = new QLabel(QStringLiteral("Command"), reg);
    rg->addWidget(commandCaption, 0, 1, Qt::AlignHCenter | Qt::AlignBottom);
    rg->addWidget(back, 2, 0);
    rg->addWidget(num, 2, 1);
    rg->addWidget(fwd, 2, 2);
    const auto box = [&](const char *name, const char *caption, int row, QString ModbusEditor::*member) {
        rg->addWidget(new QLabel(QString::fromLatin1(caption), reg), 2 * row, 0);
        // Written by "Save Cmd", not when left.
        auto *e = new LeaveCommitEdit(QString::fromLatin1(name), reg);
        rg->addWidget(e, 2 * row, 1, 1, 2);
        // The field and the member pointer are captured by value because this closure runs long
        // after the call to box has ended.
        m_fillEditor.push_back([e, &m, member] {
            e->resetToUnitValue(m.*member);
            e->setEnabled(m.editable);
        });
        m_collect.push_back([e, &m, member] { m.*member = e->text().trimmed(); });
        return e;
    };
    box("lblDvcAddress", "Device Address", 2, &ModbusEditor::device);
    rg->addWidget(new QLabel(QStringLiteral("Modbus Function"), reg), 6, 0);
    auto *fn = new QComboBox(reg);
    fn->setObjectName(QStringLiteral("cmbModCommand"));
    // In an editable combo box setCurrentText shows any text; in a fixed one Qt would ignore a
    // function that is not in the list.
    fn->setEditable(true);
    fn->addItems({QStringLiteral("Read"), QStringLiteral("Write")});
    rg->addWidget(fn, 6, 1, 1, 2);
    m_fillEditor.push_back([fn, &m] {
        fn->setCurrentText(m.function);
        fn->setEnabled(m.editable);
    });
    m_collect.push_back([fn, &m] { m.function = fn->currentText(); });
    rg->addWidget(new QLabel(QStringLiteral("ORX Register"), reg), 8, 0);
    auto *orx = new QComboBox(reg);
    orx->setObjectName(QStringLiteral("cmbORXReg"));
    // Must be editable, since the box also shows a bare address such as 1015, which equals no full
    // row such as "1015 - w_cal".
    orx->setEditable(true);
    orx->addItems(BoardRegisterRows());
    orx->setToolTip(QStringLiteral("Yellow = volatile RAM address, White = non-volatile register address"));
    // Leaving the box leaves just the register address of a chosen row.
    whenLeftInsideWindow(orx, [orx] { orx->setCurrentText(orx->currentText().left(4)); });
    rg->addWidget(orx, 8, 1, 1, 2);
    // Captures the combo box by value, so that copies of this helper can live on in the fill
    // closure and the signal handlers below.
    const auto paintOrx = [orx](bool white) {
        orx->setStyleSheet(white ? QStringLiteral("QComboBox { background: #FFFFFF; }")
                                 : QStringLiteral("QComboBox { background: #FFFFC0; }"));
    };
    m_fillEditor.push_back([orx, &m, paintOrx] {
        orx->setCurrentText(m.boardRegister);
        orx->setEnabled(m.editable);
        paintOrx(m.boardRegisterWhite);
    });
    // Trims spaces only. The cut to the first four characters is the work of the leave handler
    // above.
    m_collect.push_back([orx, &m] { m.boardRegister = orx->currentText().trimmed(); });
    box("lblExtReg", "Slave Register", 5, &ModbusEditor::slaveRegister);
    auto *imp = new QCheckBox(QStringLiteral("Use ORX register instead of RAM address"), reg);
    imp->setObjectName(QStringLiteral("chkORXImport"));
    auto *off = new QCheckBox(QStringLiteral("Apply temperature offset"), reg);
    off->setObjectName(QStringLiteral("chkTmpOffset"));
    off->setToolTip(QStringLiteral("Choose whether to apply a temperature offset to transferred value."));
    rg->addWidget(imp, 12, 0, 1, 3);
    rg->addWidget(off, 14, 0, 1, 3);
    // Unlike the text fields and combo boxes of the editor, these two boxes are not disabled when
    // the command is not editable.
    m_fillEditor.push_back([imp, off, &m] {
        imp->setChecked(m.orxImport);
        off->setChecked(m.tempOffset);
    });
    m_collect.push_back([imp, off, &m] {
        m.orxImport = imp->isChecked();
        m.tempOffset = off->isChecked();
    });
    // Choosing a row or the box changes only these controls: the rest of the command as typed stays.
    connect(orx, &QComboBox::activated, this, [this, orx, imp, &m, paintOrx](int row) {
        // The row's text is copied into the closure at the moment of choice. The three calls after
        // chooseBoardRegisterRow then show what it left in the model, without a refresh that could
        // run over other typed fields.
        personGives(window(), [this, orx, imp, &m, paintOrx, text = orx->itemText(row)] {
            m_pages.chooseBoardRegisterRow(text);
            orx->setCurrentText(m.boardRegister);
            imp->setChecked(m.orxImport);
            paintOrx(m.boardRegisterWhite);
        });
    });
    // Stores the colour flag at once because collect does not carry it, while orxImport itself
    // waits for collect. The clicked signal comes from a person's click and not from setChecked,
    // so filling the editor does not come through here.
    connect(imp, &QCheckBox::clicked, this, [&m, paintOrx](bool on) {
        m.boardRegisterWhite = on;
        paintOrx(on);
    });
    auto *save = new QPushButton(QStringLiteral("Save Cmd"), reg);
    save->setObjectName(QStringLiteral("cmdSaveCmd"));
    rg->addWidget(save, 16, 0, 1, 3);
    // The rows stand on the even lines; the group's spare height goes between them.
    for (int gap = 1; gap < 16; gap += 2)
        rg->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), gap, 0);
    connect(save, &QPushButton::clicked, this, [this] {
        // collect has to run first: until then the typed values exist only in the controls, and
        // the save would work on the command as it was last filled.
        personGives(window(), [this] {
            collect();
            m_pages.SaveModbusCommand();
            refresh();
        });
    });
    // Stepping does not call collect, so text typed and not saved is replaced once the refresh
    // sees another command shown.
    connect(back, &QPushButton::clicked, this, [this] {
        m_pages.stepModbusCommand(-1);
        refresh();
    });
    connect(fwd, &QPushButton::clicked, this, [this] {
        m_pages.stepModbusCommand(1);
        refresh();
    });
    connect(num, &LeaveCommitEdit::commitRequested, this, [this, num, &m] {
        const WindowHandler handler(window());
        if (m_pages.enterModbusCommandNumber(num->text()))
            refresh();
        else // the box names the command the page holds, the one a save writes
            num->resetToUnitValue(QString::number(m.ModCmdNum));
    });
    // Belongs to the editor list, not m_fill, so a number being typed survives a refresh that
    // leaves the same command shown.
    m_fillEditor.push_back([num, &m] { num->resetToUnitValue(QString::number(m.ModCmdNum)); });
    grid->addWidget(reg, 0, 0);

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
    // Runs parallel to presets: entry i names the button for preset i, so both arrays and the
    // loop's 7 must change together.
    const char *names[] = {"optNone", "optQVX_Aux", "optMultQVX", "optMRTD", "optSlvUnit1", "optSlvUnit2", "optSlvUnit3"};
    for (int i = 0; i < 7; ++i) {
        auto *o = new QRadioButton(QString::fromLatin1(presets[i].second), pre);
        o->setObjectName(QString::fromLatin1(names[i]));
        // Without auto-exclusion Qt neither clears the other options nor stops the chosen one from
        // being clicked off. Which option shows as chosen is settled by the fill closure below,
        // which compares each with values.modbusPreset.
        o->setAutoExclusive(false);
        const ModbusPreset p = presets[i].first;
        connect(o, &QRadioButton::clicked, this, [this, p](bool checked) {
            personGives(window(), [this, p, checked] {
                // Clicking the chosen option again arrives here with checked false. No preset is
                // applied then, but valuesChanged is still called.
                if (checked)
                    m_pages.choosePreset(p);
                m_pages.valuesChanged();
            });
        });
        m_fill.push_back([this, o, p] { o->setChecked(m_pages.values.modbusPreset == p); });
        // Spread over the group's height, as the commands beside them are.
        if (i > 0)
            pv->addStretch(1);
        pv->addWidget(o);
    }
    grid->addWidget(pre, 0, 1);

    auto *rot = new QGroupBox(QStringLiteral("Rotronic Commands"), this);
    auto *rv = new QHBoxLayout(rot);
    // The caption is the object name without its first three letters, so "optHC2" shows as HC2. A
    // new entry needs the same prefix.
    for (auto [name, value] : {std::pair{"optHC2", "7B46"}, std::pair{"optHM4", "7B48"}}) {
        auto *o = new QRadioButton(QString::fromLatin1(name + 3), rot);
        o->setObjectName(QString::fromLatin1(name));
        const QString v = QString::fromLatin1(value);
        connect(o, &QRadioButton::clicked, this, [this, o, v] {
            personGives(window(), [this, o, v] {
                if (m_pages.writeRotronic(v))
                    return;
                // The board did not take the device's commands: the option is not shown as chosen.
                o->setAutoExclusive(false);
                // Qt refuses to uncheck the checked button of an auto-exclusive group, so
                // exclusion is lifted for this one call and then put back.
                o->setChecked(false);
                o->setAutoExclusive(true);
            });
        });
        rv->addWidget(o);
    }
    rv->addStretch(1);
    grid->addWidget(rot, 1, 1);

    auto *qvx = new QGroupBox(QStringLiteral("QVX"), this);
    auto *qg = new QGridLayout(qvx);
    // The index selects matching sets of names: 0 is captioned QVX1 but works with qvx2Source, and
    // 1 is captioned QVX2 but works with qvx6Source. The set points go by qvx1 and qvx2.
    for (int c = 0; c < 2; ++c) {
        qg->addWidget(new QLabel(c ? QStringLiteral("QVX2 SP Source") : QStringLiteral("QVX1 SP Source"), qvx), c, 0);
        auto *src = new QComboBox(qvx);
        src->setObjectName(c ? QStringLiteral("cmbQVX6_src") : QStringLiteral("cmbQVX2_src"));
        src->addItems(BoardRegisterRows());
        // The device's manual set point as the board holds it; typing it writes nothing back.
        auto *sp = new LeaveCommitEdit(c ? QStringLiteral("txtQVX2sp") : QStringLiteral("txtQVX1sp"), qvx);
        // The activated signal is sent for a person's choice, not for setCurrentIndex, so the fill
        // closure below cannot set off another source change.
        connect(src, &QComboBox::activated, this, [this, c](int row) {
            personGives(window(), [this, c, row] {
                m_pages.qvxSourceChosen(c, row);
                m_pages.valuesChanged();
            });
        });
        m_fill.push_back([this, src, sp, c] {
            const int row = c ? m_pages.values.qvx6Source : m_pages.values.qvx2Source;
            // A negative source has no row to show, so the box keeps its present choice.
            if (row >= 0)
                src->setCurrentIndex(row);
            sp->showUnitValue(c ? m_pages.modbus.qvx2SetPoint : m_pages.modbus.qvx1SetPoint);
            sp->setReadOnly(!(c ? m_pages.modbus.qvx2Editable : m_pages.modbus.qvx1Editable));
        });
        qg->addWidget(src, c, 1);
        qg->addWidget(sp, c, 2);
    }
    grid->addWidget(qvx, 1, 0);
    // Two columns that fill the page: the commands and the presets over the QVX and the Rotronic
    // devices; the presets' long captions take the width the commands leave.
    grid->setRowStretch(0, 3);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);
    // The view is registered first and then filled once by hand. m_editorShown starts at -1, so
    // any other value of modbus.shown makes this first refresh fill the editor too.
    m_pages.addView(this, [this] { refresh(); });
    refresh();
}

// Overwrites the command held in m_pages.modbus with what the controls show. The only caller is
// the save button, so leaving a field changes nothing in the model.
void ModbusPage::collect()
{
    for (auto &c : m_collect)
        c();
}

void ModbusPage::refresh()
{
    for (auto &f : m_fill)
        f();
    // The test is for a change of modbus.shown, not of the command's contents: a change that
    // leaves shown alone does not reach the editor's fields.
    if (m_editorShown != m_pages.modbus.shown)
        fillEditor();
}

void ModbusPage::fillEditor()
{
    // Recorded before the closures run, so a refresh set off by one of them would not start a
    // second fill.
    m_editorShown = m_pages.modbus.shown;
    for (auto &f : m_fillEditor)
        f();
}

} // namespace kv::conf
