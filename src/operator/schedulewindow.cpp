/*
 * Lays out two check boxes with their editable time lists, fills them from the editor and only
 * then connects them, so the filling itself changes no time.
 */
#include "operator/schedulewindow.h"
#include "link/formnames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QScreen>
#include <QVBoxLayout>

namespace kv {

ScheduleWindow::ScheduleWindow(ScheduleTimes schedule, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_editor(schedule)
{
    setObjectName(formName(form::Schedule));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Schedule"));

    auto *layout = new QVBoxLayout(this);
    auto *onBox = new QCheckBox(QStringLiteral("Turn unit on automatically"), this);
    onBox->setObjectName(QStringLiteral("chkTurnUnitOn"));
    auto *onList = new QComboBox(this);
    onList->setObjectName(QStringLiteral("cmbTurnUnitOn"));
    auto *offBox = new QCheckBox(QStringLiteral("Turn unit off automatically"), this);
    offBox->setObjectName(QStringLiteral("chkTurnUnitOff"));
    auto *offList = new QComboBox(this);
    offList->setObjectName(QStringLiteral("cmbTurnUnitOff"));
    layout->addWidget(onBox);
    layout->addWidget(onList);
    layout->addWidget(offBox);
    layout->addWidget(offList);
    setUpRow(true, onBox, onList);
    setUpRow(false, offBox, offList);
    // Fixed only after both rows are filled, since the lists' items count in the size hint.
    setFixedSize(sizeHint());
}

void ScheduleWindow::setUpRow(bool onTime, QCheckBox *box, QComboBox *list)
{
    list->setEditable(true);
    list->addItems(ScheduleEditor::TimeItems());
    const ScheduleEditor::Row row = m_editor.openingRow(onTime);
    list->setCurrentIndex(row.item);
    // Must follow setCurrentIndex(), which puts the default item's text into the edit field and
    // would replace a stored 08:10.
    list->setEditText(row.text);
    box->setChecked(row.checked);
    list->setEnabled(row.checked);

    // Ticking stores the text the list shows at that moment, without waiting for a choice;
    // clearing stores NotSet.
    connect(box, &QCheckBox::toggled, this, [this, onTime, list](bool checked) {
        list->setEnabled(checked);
        m_editor.setChecked(onTime, checked, list->currentText());
    });
    connect(list, &QComboBox::currentTextChanged, this, [this, onTime, box](const QString &text) {
        // Text changes under a cleared box must not set a time.
        if (box->isChecked())
            m_editor.listChanged(onTime, text);
    });
}

} // namespace kv
