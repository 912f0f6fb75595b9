/*
 * Translates between menu items and their object names. Fixed names come from the same macro list
 * as the enumerators, so an id doubles as an index into the table; poll slot names are built from
 * their number.
 */
#include "link/menuitems.h"

#include "link/programstate.h"

#include <iterator>

namespace kv {

namespace {
constexpr const char *FixedNames[] = {
#define KV_MENU_NAME(n) #n,
    KV_MENU_ITEMS(KV_MENU_NAME)
#undef KV_MENU_NAME
};
// Holds while PollSlotItem directly follows the listed items; otherwise name() could index past
// the table.
static_assert(std::size(FixedNames) == size_t(MenuId::PollSlotItem));

const QLatin1String PollSlotPrefix("mnupv(");
} // namespace

QString MenuItem::name() const
{
    if (m_id == MenuId::PollSlotItem)
        return PollSlotPrefix + QString::number(m_slot) + QLatin1Char(')');
    return QString::fromLatin1(FixedNames[size_t(m_id)]);
}

std::optional<MenuItem> menuItemNamed(const QString &name)
{
    for (size_t i = 0; i < std::size(FixedNames); ++i)
        if (name == QLatin1String(FixedNames[i]))
            return MenuItem(MenuId(i));
    if (name.startsWith(PollSlotPrefix) && name.endsWith(QLatin1Char(')'))) {
        bool ok = false;
        const int slot = name.sliced(PollSlotPrefix.size(), name.size() - PollSlotPrefix.size() - 1).toInt(&ok);
        // Rebuilding the name refuses other spellings of a valid number, such as "mnupv(03)".
        if (ok && slot >= 0 && slot < PollSlots && MenuItem::pollSlot(slot).name() == name)
            return MenuItem::pollSlot(slot);
    }
    return std::nullopt;
}

} // namespace kv
