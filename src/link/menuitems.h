#pragma once
// The main window's named items: its menus, menu items and separators, and its status icons. The
// menu table builds them and the rights, read-only mode, start-up and the commands reach them by
// these values, so a name spelled wrong does not build. Their text is the object name Qt holds;
// text becomes an item only through `menuItemNamed`, which says when no item has that name.
#include <QHashFunctions>
#include <QString>
#include <optional>

// Each item's object name is the enumerator's own spelling.
#define KV_MENU_ITEMS(X) \
    X(mnuFile) X(cmdsave) X(cmdOpen) X(cmdRetroLog) X(cmdAutoGen) X(cmdclose) X(mnudash2) X(cmdsset) \
    X(cmdoset) X(dashing) X(cmdName) X(cmdNewSession) X(cmdprompt) X(cmdprint) X(mnudash1) \
    X(cmdexit) X(mnuConfigure) X(cmdPort) X(cmdConnect) X(cmdPollx) X(cmdPoll) X(cmdPollDry) \
    X(mnudash4) X(cmdUnits) X(cmdCelsius) X(cmdFahrenheit) X(mnudash5) X(cmdCmdLine) X(cmdTavik) \
    X(cmdAlarm) X(mnudash6) X(cmdAdvancedConfig) X(cmdUsers) X(cmdLogin) X(mnuView) X(cmdsetpoints) \
    X(cmdLogView) X(cmdATLog) X(cmdtune) X(cmdAutoTune) X(cmdProgram) X(mnudash3) X(cmdCommandLine) \
    X(cmdlinedash) X(mnuLarge) X(cmdThick) X(cmdLargeAR) X(cmdSamples) X(cmdQuickView) X(mnudash7) \
    X(cmdlegend) X(mnuGraph) X(cmdall) X(line) X(Bar) X(cmdclear) X(mnudash8) X(cmdAddNote) \
    X(mnuZoom) X(cmdZoomIn) X(cmdZoomOut) X(cmdproperties) X(mnuHelp) X(cmdHelp) X(cmdabout) \
    X(mnuNote) X(cmdDelNote) X(cmdDelAll) \
    /* the status icons */ \
    X(imgON) X(imgOFF) X(imgLOG) X(imgBrokeLog) X(shpLT) X(imgAlarm) X(imgStopwatch) X(imgRO)

namespace kv {

enum class MenuId : quint8 {
#define KV_MENU_ID(n) n,
    KV_MENU_ITEMS(KV_MENU_ID)
#undef KV_MENU_ID
    PollSlotItem, // a Graph-menu item of a poll slot: `MenuItem::pollSlot`
};

namespace menu {
using enum MenuId;
}

// One item: a fixed one (`menu::cmdPort`), or the Graph-menu item of a poll slot.
class MenuItem {
public:
    constexpr MenuItem(MenuId id) noexcept : m_id(id) {}
    static constexpr MenuItem pollSlot(int slot) noexcept { return MenuItem(MenuId::PollSlotItem, slot); }

    constexpr MenuId id() const noexcept { return m_id; }
    // The poll slot of a Graph-menu variable item; -1 for the others.
    constexpr int slot() const noexcept { return m_id == MenuId::PollSlotItem ? m_slot : -1; }
    // Its object name ("mnupv(3)" for poll slot 3).
    QString name() const;

    friend constexpr bool operator==(MenuItem, MenuItem) noexcept = default;
    friend size_t qHash(MenuItem item, size_t seed = 0) noexcept
    {
        return qHashMulti(seed, int(item.m_id), item.m_slot);
    }

private:
    constexpr MenuItem(MenuId id, int slot) noexcept : m_id(id), m_slot(slot) {}
    MenuId m_id;
    int m_slot = -1;
};

// The item an object name names, letter case as spelt; empty when no item is named so.
std::optional<MenuItem> menuItemNamed(const QString &name);

} // namespace kv
