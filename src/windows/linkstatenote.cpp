/*
 * A red banner label that stays hidden while the link's values are current, and otherwise names
 * the link's condition and disables the watched controls in the same step.
 */
#include "windows/linkstatenote.h"

#include "platform/uistyle.h"

namespace kv {

LinkStateNote::LinkStateNote(LinkSigns &signs, QWidget *parent) : QLabel(parent), m_signs(signs)
{
    setObjectName(QStringLiteral("lblLinkState"));
    setFont(sansFont(11, true));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0xC0, 0, 0));
    p.setColor(QPalette::WindowText, Qt::white);
    setPalette(p);
    hide();
    connect(&m_signs, &LinkSigns::changed, this, &LinkStateNote::showCondition);
    showCondition(m_signs.condition());
}

void LinkStateNote::watch(std::initializer_list<QWidget *> values)
{
    for (QWidget *w : values)
        m_values.emplace_back(w);
    // Applied at once, so controls added while the link is down are greyed without waiting for the
    // next change.
    showCondition(m_signs.condition());
}

void LinkStateNote::showCondition(LinkCondition c)
{
    const bool current = valuesCurrent(c);
    if (!current)
        setText(linkConditionWord(c) + QStringLiteral(": the values shown are not current"));
    setVisible(!current);
    // A control destroyed since watch() reads as null here and is skipped.
    for (const QPointer<QWidget> &w : m_values)
        if (w)
            w->setEnabled(current);
}

} // namespace kv
