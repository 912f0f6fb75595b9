/*
 * Shows a small non-modal window that edits the session name held in the shared MainWindowState.
 * The field is filled once, at construction, and the state is written only by Accept, so closing
 * by Cancel discards the edit. The window has no parent and deletes itself on close, so it must be
 * created with new, and the state must outlive it.
 */
#include "mainwindow/namesessiondialog.h"
#include "link/formnames.h"

#include "windows/mainwindowstate.h"
#include "mainwindow/sessionnaming.h"
#include "mainwindow/statusicons.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

NameSessionDialog::NameSessionDialog(MainWindowState &state, std::function<void()> captionChanged)
    : QDialog(nullptr, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_state(state), m_captionChanged(std::move(captionChanged))
{
    setObjectName(formName(form::Name));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QStringLiteral("Name Session"));

    m_txtName = new QLineEdit(sessionNameForEditing(m_state.SessionName), this);
    m_txtName->setObjectName(QStringLiteral("txtName"));

    auto makeButton = [this](const char *name, const char *caption) {
        auto *b = new QPushButton(QString::fromLatin1(caption), this);
        b->setObjectName(QString::fromLatin1(name));
        QPalette p = b->palette();
        p.setColor(QPalette::Button, QColor(0xC0, 0xC0, 0xFF));
        b->setPalette(p);
        b->setAutoFillBackground(true);
        return b;
    };
    QPushButton *cmdNone = makeButton("cmdNone", "&No Name");
    QPushButton *cmdOk = makeButton("cmdOk", "&Ok");
    QPushButton *cmdCancel = makeButton("cmdCancel", "&Cancel");
    cmdOk->setDefault(true);
    connect(cmdNone, &QPushButton::clicked, this, &NameSessionDialog::NoName);
    connect(cmdOk, &QPushButton::clicked, this, &NameSessionDialog::Accept);
    connect(cmdCancel, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cmdNone);
    buttons->addWidget(cmdOk);
    buttons->addWidget(cmdCancel);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->addWidget(m_txtName);
    outer->addLayout(buttons);
    // Must follow the filling of the layouts, since the size hint comes from them. The width is at
    // least 320 and the height stays as hinted: a hint of 250 by 110 gives 320 by 110.
    setFixedSize(sizeHint().expandedTo(QSize(320, 0)));
}

// Only empties the field; the stored name stays until Accept runs.
void NameSessionDialog::NoName()
{
    m_txtName->clear();
}

// The name is stored before the callback runs, so a caption built from the state there sees the
// new one. Closing comes last because it schedules this object's deletion.
void NameSessionDialog::Accept()
{
    m_state.SessionName = sessionNameFromText(m_txtName->text());
    if (m_captionChanged)
        m_captionChanged();
    close();
}

void NameSessionDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawPixmap(rect(), nameSessionBackground(size()));
}

} // namespace kv
