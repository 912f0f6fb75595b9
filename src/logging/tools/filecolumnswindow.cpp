/*
 * Shows tick boxes for the columns of the log being opened and passes their clicks to a
 * FileColumnChoice, which holds the ticks and captions. Building the window loads the choice, OK
 * commits it, and finishing or destroying the window unloads it; polling stays held until then.
 * The two group boxes change the choice first, and syncBoxes then copies its ticks back to the
 * boxes.
 */
#include "logging/tools/filecolumnswindow.h"
#include "link/formnames.h"

#include "logging/tools/filecolumns.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

FileColumnsWindow::FileColumnsWindow(FileColumnChoice &choice, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_choice(choice)
{
    setObjectName(formName(form::OpenLog));
    setWindowTitle(QStringLiteral("Open File"));
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Must come before the boxes are made: it sets the last column and the captions they show.
    m_choice.load();

    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("Show Variables:"), this);
    label->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(label);
    m_arw = new QCheckBox(QStringLiteral("Air, Rh, Water"), this);
    m_arw->setObjectName(QStringLiteral("chkARW"));
    layout->addWidget(m_arw);
    m_all = new QCheckBox(QStringLiteral("All Variables"), this);
    m_all->setObjectName(QStringLiteral("chkAll"));
    layout->addWidget(m_all);

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Shape1"));
    frame->setFrameShape(QFrame::Box);
    auto *boxes = new QVBoxLayout(frame);
    const int last = m_choice.lastColumn();
    // One box for every column a log can have, the 22nd among them.
    for (int f = 0; f < int(m_boxes.size()); ++f) {
        auto *box = new QCheckBox(f == 0 ? QStringLiteral("Air Temperature") : QString(), frame);
        box->setObjectName(QStringLiteral("chkPV%1").arg(f));
        // An unreadable header leaves lastColumn() at -1, so every box stays hidden; a last column
        // of 7 shows boxes 0 to 7.
        box->setVisible(f <= last);
        if (f <= last)
            box->setText(m_choice.caption(f));
        boxes->addWidget(box);
        // clicked fires for the user's clicks but not for setChecked(), so syncBoxes() never
        // writes back into the choice.
        connect(box, &QCheckBox::clicked, this, [this, f](bool on) { m_choice.setChecked(f, on); });
        m_boxes[size_t(f)] = box;
    }
    layout->addWidget(frame);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("Command1"));
    layout->addWidget(m_ok);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    syncBoxes();

    connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
        m_choice.allVariablesClicked(on);
        syncBoxes();
    });
    connect(m_arw, &QCheckBox::clicked, this, [this](bool on) {
        m_choice.airRhWaterClicked(on);
        syncBoxes();
    });
    connect(m_ok, &QPushButton::clicked, this, &FileColumnsWindow::onOk);
    // finished follows OK, Esc and the close box alike; the flag keeps the destructor from
    // unloading again.
    connect(this, &QDialog::finished, this, [this] {
        if (!m_unloaded) {
            m_unloaded = true;
            m_choice.unload();
        }
    });
}

FileColumnsWindow::~FileColumnsWindow()
{
    // Covers a window destroyed before it finished, which would otherwise leave polling held.
    if (!m_unloaded)
        m_choice.unload();
}

QCheckBox *FileColumnsWindow::columnBox(int column) const
{
    return column >= 0 && column < int(m_boxes.size()) ? m_boxes[size_t(column)] : nullptr;
}

void FileColumnsWindow::syncBoxes()
{
    for (int f = 0; f < int(m_boxes.size()); ++f)
        if (m_boxes[size_t(f)])
            m_boxes[size_t(f)]->setChecked(m_choice.checked(f));
}

void FileColumnsWindow::onOk()
{
    // Commits before QDialog::accept(), which emits finished and so unloads the choice.
    m_choice.accept();
    accept();
}

} // namespace kv
