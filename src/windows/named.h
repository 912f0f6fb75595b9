#pragma once
// Tests, the screenshot test and the menu walk find a window's controls by object name.
#include <QLabel>
#include <QString>

namespace kv {

// `w` under `name`; an empty name leaves it unnamed.
template <typename W>
W *named(W *w, const QString &name)
{
    if (!name.isEmpty())
        w->setObjectName(name);
    return w;
}

inline QLabel *label(const QString &text, QWidget *parent, const QString &name = QString())
{
    return named(new QLabel(text, parent), name);
}

} // namespace kv
