// The two Tune Menu pages, older and newer panels: the mode options, the 32 boxes of the mask and
// its save.
#include "advanced/advancedsettingswindow.h"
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

// Fills slot p (0 older, 1 newer) of m_tuneGroup, m_tuneOpt, m_varChk, m_lblReturn and
// m_cmdSetTune, through which the other methods reach the page. The older page puts its controls
// in an inner frmTM widget, the newer one lays them straight on `page`.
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
    // The older page's box layout was installed on the frame by its constructor just above, so
    // frame->layout() finds it only after that line has run.
    QLayout *frameLayout = newer ? static_cast<QLayout *>(outer) : frame->layout();

    auto *modes = new QHBoxLayout;
    m_tuneGroup[p] = new QButtonGroup(frame);
    for (const TuneModeOption &o : TuneModeOptions) {
        const char *name = newer ? o.newOption : o.oldOption;
        // An empty name means this page does not offer the mode. Its m_tuneOpt slot is not filled
        // here, which is why later lookups test for null.
        if (!*name)
            continue;
        auto *opt = new QRadioButton(QLatin1String(o.caption), frame);
        opt->setObjectName(QLatin1String(name));
        m_tuneGroup[p]->addButton(opt);
        m_tuneOpt[p][static_cast<int>(o.mode)] = opt;
        modes->addWidget(opt);
        const TuneMode mode = o.mode;
        // clicked comes from the operator's press and not from setChecked, so code that selects an
        // option must start the read itself, as selectTuneOption does.
        connect(opt, &QRadioButton::clicked, this, asAction(this, [this, newer, mode] { ReadTuneMenu(newer, mode); }));
    }
    // The grid is already in the layout; index 0 puts the mode options above it.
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
        // Each new caption opens the next column, with the caption in row 0. Captions A, B, A give
        // columns 0, 1, 0, and the third box finds row 1 of column 0 taken and goes to row 2.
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
        // The index is the box's place in the mask, whatever its column and row. Reading and
        // saving both depend on it.
        m_varChk[p][i] = box;
        // Connected to clicked and not toggled, so that showTuneMask can set the boxes without
        // marking them as changed.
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

// Sets the boxes of both pages from one mask, so both pages must have been built before a mask is
// shown.
void AdvancedSettingsWindow::showTuneMask(const QString &mask)
{
    const TuneBoxes boxes = TuneMenu::ShowTuneMask(mask);
    for (auto &page : m_varChk)
        for (int i = 0; i < 32; ++i)
            page[i]->setChecked(boxes[i]);
    // The boxes now match the mask just shown, so the colour set by markTuneChanged comes off both
    // save buttons.
    for (QPushButton *b : m_cmdSetTune)
        b->setStyleSheet(QString());
}

void AdvancedSettingsWindow::ReadTuneMenu(bool newer, TuneMode mode)
{
    const WindowHandler talking(this);
    const QString mask = m_tune.ReadTuneMenu(mode);
    // The code of a Temp Only read goes to the newer page's field, whichever page asked. The other
    // modes fill the older page's field, and the newer one's as well when the newer page asked.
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
    // Stays empty when no option is checked, and is handed to m_tune in that state.
    std::optional<TuneMode> mode;
    for (int m = 0; m < 5; ++m)
        if (m_tuneOpt[p][m] && m_tuneOpt[p][m]->isChecked())
            mode = static_cast<TuneMode>(m);
    // The older page honours Temp Only of the newer one, which the refresh selects.
    if (!mode && m_tuneOpt[1][int(TuneMode::TempOnly)]->isChecked())
        mode = TuneMode::TempOnly;
    // Only the boxes of the page being saved count. The two pages can differ here, since a click
    // on one is not copied to the other.
    TuneBoxes boxes{};
    for (int i = 0; i < 32; ++i)
        boxes[i] = m_varChk[p][i]->isChecked();
    setBusy(true);
    // Without a returned text the old return code and the button's colour stay, so the changes
    // still show as unsaved.
    if (const auto text = m_tune.SaveTuneMenu(mode, boxes)) {
        m_lblReturn[p]->setText(*text);
        m_cmdSetTune[p]->setStyleSheet(QString());
    }
    setBusy(false);
}

void AdvancedSettingsWindow::markTuneChanged(bool newer)
{
    QPushButton *save = m_cmdSetTune[newer ? 1 : 0];
    // Focus is moved only to a button that is on show; the colour below is set in either case.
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
    // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for the
    // one call and then restored.
    m_tuneGroup[p]->setExclusive(false);
    opt->setChecked(false);
    m_tuneGroup[p]->setExclusive(true);
}

// Does from code what a click does: checks the option, then reads its mask. An option already
// checked is not read again unless clearFirst unchecks it beforehand, which forces a fresh read.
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

} // namespace kv
