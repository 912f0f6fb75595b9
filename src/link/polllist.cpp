/*
 * Keeps one PollList in step with the settings store and the Graph menu. Start-up enters at
 * CheckCommandLineAltered, which ends either in the built-in defaults or in LoadPollList, where
 * each row read is checked before it may stay in the list. The setters change only the list, so
 * SavePollList or RefreshMenu must follow before the store or the menu shows an edit. Menu updates
 * work on slots 0 to PVCount and then hide the rest.
 */
#include "link/polllist.h"
#include "link/commands.h"
#include "link/commandclass.h"

#include "link/settingkeys.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "link/programstate.h"
#include "platform/settingsstore.h"

#include <algorithm>
#include <cmath>

namespace kv {

namespace {
// Largest 24-bit BGR value; a stored hue above it is ignored.
constexpr quint32 MaxColour = 0xFFFFFF;

// Slot numbers are not padded: prefix "PollCmd" and slot 3 give "PollCmd3".
QString key(const char *prefix, int slot) { return QString::fromLatin1(prefix) + QString::number(slot); }

// The clamp keeps loops inside the array whatever PVCount holds; even at -1 the answer is 0, so
// slot 0 is still handled.
int lastSlot(const PollList &list) { return std::clamp(list.PVCount, 0, PollSlots - 1); }
} // namespace

PollListKeeper::PollListKeeper(PollList &list, SettingsStore &store, Dialogs &dialogs, PollMenu *menu)
    : m_list(list), m_store(store), m_dialogs(dialogs), m_menu(menu)
{
}

void PollListKeeper::setRows(const std::vector<PollEntry> &rows)
{
    // Rows past the 22nd are dropped. Three rows give PVCount 2, none gives -1, and slots beyond
    // the copied ones keep their old contents.
    const size_t n = std::min(rows.size(), size_t(PollSlots));
    m_list.PVCount = int(n) - 1;
    std::copy_n(rows.begin(), n, m_list.entries.begin());
}

// at() throws for a slot outside 0..21; a negative slot turns into a huge size_t and throws too.
void PollListKeeper::setCommand(int slot, const QString &command) { m_list.entries.at(size_t(slot)).command = command; }

void PollListKeeper::setLabel(int slot, const QString &label) { m_list.entries.at(size_t(slot)).label = label; }

void PollListKeeper::setLastSlot(int slot) { m_list.PVCount = std::clamp(slot, -1, PollSlots - 1); }

void PollListKeeper::hideUnusedItems()
{
    // The list is usable before a main window exists, so a null menu is normal here.
    if (!m_menu)
        return;
    for (int i = lastSlot(m_list) + 1; i < PollSlots; ++i)
        m_menu->setPollItemVisible(i, false);
}

void PollListKeeper::RefreshMenu()
{
    if (!m_menu)
        return;
    for (int i = 0; i <= lastSlot(m_list); ++i) {
        m_menu->setPollItemCaption(i, m_list.entries[i].label);
        m_menu->setPollItemVisible(i, true);
    }
    hideUnusedItems();
}

void PollListKeeper::SetDefaultPollList()
{
    // PVCount 7 puts eight slots in use, but all 21 default rows are filled, so raising the last
    // slot uncovers ready rows. Slot 21 is not touched.
    m_list.PVCount = DefaultPVCount;
    for (int i = 0; i < DefaultPollSlots; ++i)
        setDefaultRow(i);
    RefreshMenu();
}

void PollListKeeper::SavePollList()
{
    const int last = lastSlot(m_list);
    for (int i = 0; i <= last; ++i) {
        const PollEntry &e = m_list.entries[i];
        m_store.save(key("PollCmd", i), e.command);
        m_store.save(key("PollLbl", i), e.label);
        m_store.save(key("Hue", i), QString::number(e.color));
        if (m_menu) {
            m_menu->setPollItemCaption(i, e.label);
            m_menu->setPollItemVisible(i, true);
        }
    }
    hideUnusedItems();
    // Keys above PVCount stay in the store; loading reads only up to "PVnum".
    m_store.saveWhole(QStringLiteral("PVnum"), last);
    m_store.sync();
}

void PollListKeeper::LoadPollList()
{
    // Without a stored count the list keeps its present one. A stored 0 is taken as 5, so slots
    // 0..5 are read; 22 or a negative number changes nothing.
    if (const auto n = m_store.getWhole(QStringLiteral("PVnum"))) {
        if (*n == 0)
            m_list.PVCount = 5;
        else if (*n > 0 && *n < PollSlots) // a count the program never writes leaves the list as it is
            m_list.PVCount = static_cast<int>(*n);
    }
    const int last = lastSlot(m_list);
    QStringList refused;
    for (int i = 0; i <= last; ++i) {
        PollEntry &e = m_list.entries[i];
        // Empty text leaves the field as the list already has it, here and for the label below.
        QString c = m_store.get(key("PollCmd", i));
        if (!c.isEmpty()) {
            // The unit answers nothing that lacks the CR; a hand-edited store may have lost it.
            if (!c.endsWith(cmd::CR))
                c += cmd::CR;
            e.command = c;
        }
        const QString l = m_store.get(key("PollLbl", i));
        if (!l.isEmpty())
            e.label = l;
        // Only whole numbers in range are taken: 255 passes, while 255.5 and 16777216 leave the
        // row's colour alone.
        if (const auto h = SettingsStore::parseNumber(m_store.get(key("Hue", i)))) {
            if (*h >= 0 && *h <= MaxColour && std::floor(*h) == *h)
                e.color = static_cast<quint32>(*h);
        }
        // A stored row is sent every sample: one that writes to the unit, or hides a second
        // command behind a line break, never is. The slot keeps its default row instead.
        if (!IsPollableCommand(e.command)) {
            refused << QString::number(i);
            // This rewrites the slot that e refers to, so the caption set below is already the
            // default label.
            setDefaultRow(i);
        }
        if (m_menu) {
            m_menu->setPollItemCaption(i, e.label);
            m_menu->setPollItemVisible(i, true);
        }
    }
    hideUnusedItems();
    // Asked after the loop, so several refused rows give one message; the slots in it count from
    // 0.
    if (!refused.isEmpty())
        MsgBox(m_dialogs, StoredRowsRefusedText.arg(refused.join(QStringLiteral(", "))),
               int(Msg::OkOnly) | Msg::Exclamation, QStringLiteral("Kelm Vantrel Startup"));
}

void PollListKeeper::setDefaultRow(int slot)
{
    PollEntry &e = m_list.entries[slot];
    // Slots past the default table are emptied, since reading the table there would run off its
    // end.
    if (slot >= DefaultPollSlots) {
        e = PollEntry{};
        return;
    }
    e.command = QString::fromLatin1(DefaultPollList[slot].command) + cmd::CR;
    e.label = QString::fromLatin1(DefaultPollList[slot].label);
    e.color = DefaultPollList[slot].color;
}

void PollListKeeper::CheckCommandLineAltered()
{
    // A missing flag counts the same as a false one.
    const auto altered = m_store.getFlag(settingkey::CmdLineAltered);
    if (!altered || !*altered) {
        SetDefaultPollList();
        return;
    }
    // Esc keeps the operator's command line; only No throws it away
    if (MsgBoxEscaping(m_dialogs,
                       QStringLiteral("The command line has been altered from the default settings.\r\n"
                                      "Would you like to accept these changes?"),
                       int(Msg::YesNo) | Msg::Information, QStringLiteral("Kelm Vantrel Startup"), Msg::Yes)
        == Msg::No) {
        // With the flag cleared, the next check takes the defaults without asking; the stored rows
        // themselves are not erased.
        m_store.saveFlag(settingkey::CmdLineAltered, false);
        SetDefaultPollList();
        return;
    }
    LoadPollList();
}

QString &RemoveLblTags(QString &text)
{
    // Works on the caller's string: "&Air <b>Temp" becomes "Air Temp". A "<" with no ">" after it
    // stays.
    const qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp >= 0)
        text.remove(amp, 1);
    const qsizetype open = text.indexOf(QLatin1Char('<'));
    if (open >= 0) {
        const qsizetype close = text.indexOf(QLatin1Char('>'), open + 1);
        if (close >= 0)
            text.remove(open, close - open + 1);
    }
    return text;
}

} // namespace kv
