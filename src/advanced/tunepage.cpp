/*
 * Builds one Tune Menu page, in the older or newer layout, and moves menus between its 32 check
 * boxes and the unit. A click on a mode option starts an awaited read, whose mask is shown on both
 * paired pages and noted in the TuneMenu they work on. That object also counts the reads under
 * way, and Save Changes is put off until the count is back to zero. When the unit reports its own
 * mode, the options are selected from code and the reads this makes due go back to the caller.
 * Until it is paired, a page acts as its own partner.
 */
#include "advanced/tunepage.h"

#include "advanced/backdoorsession.h"
#include "windows/named.h"
#include "windows/toolwindow.h"
#include "windows/windowlife.h"
#include "platform/eventpump.h"
#include "link/door.h"
#include "link/programstate.h"
#include "link/unitwrite.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kv {

TunePage::TunePage(QWidget *window, TuneMenu &tune, bool newer, QWidget *parent)
    : SettingsPage(newer ? PageTuneMenu2 : PageTuneMenu, window, parent), m_tune(tune), m_newer(newer)
{
    auto *outer = new QVBoxLayout(this);
    QWidget *frame = this;
    if (!newer) {
        frame = new QWidget(this);
        frame->setObjectName(QStringLiteral("frmTM"));
        outer->addWidget(frame);
    }
    auto *grid = new QGridLayout;
    (newer ? outer : new QVBoxLayout(frame))->addLayout(grid);
    // Both branches give a vertical box layout that already holds the grid, so inserting the mode
    // options at index 0 below puts them above the check boxes.
    QLayout *frameLayout = newer ? static_cast<QLayout *>(outer) : frame->layout();

    auto *modes = new QHBoxLayout;
    m_tuneGroup = new QButtonGroup(frame);
    for (const TuneModeOption &o : TuneModeOptions) {
        const char *name = newer ? o.newOption : o.oldOption;
        // The older page has no Temp Only option, so its m_tuneOpt entry stays null and the option
        // helpers must test for that.
        if (!*name)
            continue;
        auto *opt = new QRadioButton(QLatin1String(o.caption), frame);
        opt->setObjectName(QLatin1String(name));
        m_tuneGroup->addButton(opt);
        m_tuneOpt[static_cast<int>(o.mode)] = opt;
        modes->addWidget(opt);
        const TuneMode mode = o.mode;
        // The clicked signal comes from a person's click and not from setChecked, so options
        // selected by showUnitMode start no read here. The read is counted before it starts, so a
        // save given straight after the click already finds it under way.
        connect(opt, &QRadioButton::clicked, this, personGivesSlot(owner(), [this, mode] {
            m_tune.readGiven();
            readMenu(this, m_tune.parts(), mode);
        }));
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
        // Each new frame caption opens the next column with its heading in row 0, and a box takes
        // the first free row below. If the first three boxes share a caption, they land in column
        // 0 at rows 1, 2 and 3.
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
        m_varChk[i] = box;
        // Listening to clicked rather than toggled keeps showMask from marking the page as changed
        // when it sets the boxes.
        connect(box, &QCheckBox::clicked, this, [this] { markChanged(); });
    }
    auto *foot = new QHBoxLayout;
    foot->addWidget(label(QStringLiteral("Return Code:"), frame));
    m_lblReturn = new QLineEdit(frame);
    m_lblReturn->setObjectName(newer ? QStringLiteral("lblReturn2") : QStringLiteral("lblReturn"));
    m_lblReturn->setReadOnly(true);
    sizeToValue(m_lblReturn); // a code of a few hex digits
    foot->addWidget(m_lblReturn);
    m_cmdSetTune = new QPushButton(QStringLiteral("Save Changes"), frame);
    m_cmdSetTune->setObjectName(newer ? QStringLiteral("cmdSetTune2") : QStringLiteral("cmdSetTune"));
    foot->addWidget(m_cmdSetTune);
    foot->addStretch(1);
    connect(m_cmdSetTune, &QPushButton::clicked, this, [this] { giveSave(); });
    if (auto *box = qobject_cast<QBoxLayout *>(frameLayout)) {
        box->addLayout(foot);
        auto *note = label(TuneMenuNote, frame);
        note->setWordWrap(true);
        box->addWidget(note);
        box->addStretch(1);
    }
}

// Overwrites all the boxes, edited ones included, and so takes the changed mark off the button.
// The mask "80000001" ticks boxes 0 and 31; an empty mask ticks none.
void TunePage::showMask(const QString &mask)
{
    const TuneBoxes boxes = TuneMenu::ShowTuneMask(mask);
    for (int i = 0; i < 32; ++i)
        m_varChk[i]->setChecked(boxes[i]);
    m_cmdSetTune->setStyleSheet(QString());
}

QCoro::Task<> TunePage::readMenu(QPointer<TunePage> page, BackdoorParts parts, TuneMode mode)
{
    // Taken before the first wait, so that the comparison after the answer tells whether the
    // session changed in between.
    const WriteSession session = WriteSession::of(parts.state);
    const QString mask = co_await TuneMenu::readMask(parts, Door::Awaited, mode);
    // Shown in a turn of the window's own work, behind what the person gave meanwhile; a mode
    // chosen after this one is read after it, and so shown after it too.
    co_await EventPump::OwnTurn{};
    if (!page)
        co_return;
    // Counted off before the checks below, because a read whose answer is dropped must not keep
    // later saves waiting.
    page->m_tune.readEnded();
    if (WindowLife::of(page->owner())->shut() || WriteSession::of(parts.state) != session)
        co_return;
    page->showMenu(mode, mask);
    // With two modes clicked in quick succession, the first answer leaves the count at 1 and stops
    // here; the second brings it to 0 and lets a waiting save go.
    if (page->m_tune.readsUnderWay())
        co_return;
    // The save may have been given on either page. The flag is cleared before giveSave runs, so
    // one click gives one save, and saveMenu can set it again if another read has begun.
    for (TunePage *p : {page.data(), page->m_other})
        if (std::exchange(p->m_saveAfterReads, false))
            p->giveSave();
}

// Both the button and a save that waited for a read come through here, so the two are handled as
// the same command. Nothing is saved if the handler object tests false.
void TunePage::giveSave()
{
    personGives(owner(), command::cmdSetTune, [this] {
        const WindowHandler talking(owner(), command::cmdSetTune);
        if (talking)
            saveMenu();
    });
}

// The read is noted first, empty or not, since SaveTuneMenu depends on whether the mode's last
// read was whole. The return code of Temp Only goes to the newer page alone; that of another mode
// goes to the older page, and to the newer one too when called on it. The boxes of both pages
// change in every case.
void TunePage::showMenu(TuneMode mode, const QString &mask)
{
    m_tune.noteRead(mode, mask);
    if (mode == TuneMode::TempOnly) {
        newerPage().m_lblReturn->setText(TuneMenu::ReturnCode(mask));
    } else {
        olderPage().m_lblReturn->setText(TuneMenu::ReturnCode(mask));
        if (m_newer)
            m_lblReturn->setText(olderPage().m_lblReturn->text());
    }
    olderPage().showMask(mask);
    newerPage().showMask(mask);
}

void TunePage::saveMenu()
{
    // The boxes do not show the menu of a mode chosen until its read shows: saved now, they would
    // be written as that mode's menu. The save comes once the read shows, as it came after it when
    // the read waited below the person's click.
    if (m_tune.readsUnderWay()) {
        m_saveAfterReads = true;
        return;
    }
    const WindowHandler talking(owner());
    std::optional<TuneMode> mode;
    // The options of a page are exclusive, so at most one matches; with none, mode stays empty and
    // SaveTuneMenu refuses.
    for (int m = 0; m < 5; ++m)
        if (isSelected(static_cast<TuneMode>(m)))
            mode = static_cast<TuneMode>(m);
    // The older page honours Temp Only of the newer one, which the refresh selects.
    if (!mode && newerPage().isSelected(TuneMode::TempOnly))
        mode = TuneMode::TempOnly;
    TuneBoxes boxes{};
    for (int i = 0; i < 32; ++i)
        boxes[i] = m_varChk[i]->isChecked();
    const BusyPointer::Hold busy;
    // Without a text the button keeps its colour and the old return code stays, so the edits still
    // show as unsaved.
    if (const auto text = m_tune.SaveTuneMenu(mode, boxes)) {
        m_lblReturn->setText(*text);
        m_cmdSetTune->setStyleSheet(QString());
    }
}

void TunePage::markChanged()
{
    if (m_cmdSetTune->isVisible())
        m_cmdSetTune->setFocus();
    // The colour stays until a confirmed save or a newly shown mask removes it.
    m_cmdSetTune->setStyleSheet(QStringLiteral("background-color: #FFC0C0;"));
}

bool TunePage::isSelected(TuneMode mode) const
{
    const QRadioButton *opt = m_tuneOpt[int(mode)];
    return opt && opt->isChecked();
}

void TunePage::clearOption(TuneMode mode)
{
    QRadioButton *opt = m_tuneOpt[int(mode)];
    if (!opt || !opt->isChecked())
        return;
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted for
    // this one change.
    m_tuneGroup->setExclusive(false);
    opt->setChecked(false);
    m_tuneGroup->setExclusive(true);
}

// Reports a change to selected, not the state itself. If Cascade is already checked, clearFirst
// makes it count as newly selected and returns true; without clearFirst the result is false and no
// read falls due.
bool TunePage::selectOption(TuneMode mode, bool clearFirst)
{
    QRadioButton *opt = m_tuneOpt[int(mode)];
    if (!opt)
        return false;
    if (clearFirst)
        clearOption(mode);
    if (opt->isChecked())
        return false;
    opt->setChecked(true);
    return true;
}

// "RC" makes a read due for each page every time, as it clears first. "TT", "DY" and "SD" add only
// pages where the option was not yet selected, so a repeated "TT" adds none. "TO" concerns the
// newer page's option alone, and an unknown code returns an empty list.
std::vector<TunePage::MenuRead> TunePage::showUnitMode(TunePage &older, TunePage &newer, const QString &mode)
{
    std::vector<MenuRead> due;
    const auto select = [&due](TunePage &page, TuneMode m, bool clearFirst) {
        if (page.selectOption(m, clearFirst))
            due.push_back({&page, m});
    };
    if (mode == QLatin1String("RC")) {
        select(older, TuneMode::Cascade, true);
        select(newer, TuneMode::Cascade, true);
    }
    // The modes that follow clear the one before them, then are selected, on both pages.
    struct Following {
        const char *code;
        TuneMode before, mode;
    };
    static constexpr Following following[] = {{"TT", TuneMode::Cascade, TuneMode::TwoTemp},
                                              {"DY", TuneMode::TwoTemp, TuneMode::Dryer},
                                              {"SD", TuneMode::Dryer, TuneMode::SlowDamper}};
    for (const Following &f : following)
        if (mode == QLatin1String(f.code))
            for (TunePage *page : {&older, &newer}) {
                page->clearOption(f.before);
                select(*page, f.mode, false);
            }
    if (mode == QLatin1String("TO")) {
        newer.clearOption(TuneMode::SlowDamper);
        older.clearOption(TuneMode::SlowDamper);
        select(newer, TuneMode::TempOnly, false);
    }
    return due;
}

} // namespace kv
