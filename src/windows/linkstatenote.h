#pragma once
// What a window that shows the unit's values says while they are not current: the link's state in
// words above them, the values greyed, from the moment the main window's LED and large values
// change (it listens to the same LinkSigns).
#include "link/linksigns.h"

#include <QLabel>
#include <QPointer>
#include <vector>

namespace kv {

class LinkStateNote : public QLabel {
    Q_OBJECT
public:
    LinkStateNote(LinkSigns &signs, QWidget *parent);

    // The controls that show what the unit read: greyed while not current.
    void watch(std::initializer_list<QWidget *> values);
    // True while the values shown are not current.
    bool saysNotCurrent() const { return !isHidden(); }

private:
    void showCondition(LinkCondition c);

    LinkSigns &m_signs;
    std::vector<QPointer<QWidget>> m_values;
};

} // namespace kv
