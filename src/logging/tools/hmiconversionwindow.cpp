/*
 * Lets the operator match HMI columns to log columns, then turns the opened CSV text into a log
 * file and opens it. The constructor holds polling off, reads the column names and the saved
 * choices, and builds one choice box per output column. The scroll bar decides how many boxes
 * exist, while the choices themselves live in m_select and outlast the boxes. OK gathers the
 * choices, converts, writes, opens and only then saves them. Polling is released through
 * unloadOnce, by whichever of finishing, converting or destruction comes first.
 */
#include "logging/tools/hmiconversionwindow.h"
#include "link/formnames.h"
#include "platform/wholefile.h"

#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "logging/logrecords.h"
#include "logging/logstate.h"
#include "platform/settingsstore.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kv {

HmiConversionWindow::HmiConversionWindow(Parts parts, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), m_p(std::move(parts))
{
    setObjectName(formName(form::OpenHmiFile));
    setAttribute(Qt::WA_DeleteOnClose); // the next showing loads afresh
    setWindowTitle(QStringLiteral("HMI to Vantrel Conversion"));
    // Polling is held before the file's names are read and stays held until unloadOnce resets this
    // member.
    m_polling.emplace(m_p.timer1, PollingOff::StartAtEnd);
    GetHMIPVList(m_p.files.CurrentFile, m_names);
    m_select = LoadHmiSelection(m_p.settings);

    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("HMI to Vantrel File Conversion"), this);
    title->setObjectName(QStringLiteral("Label2"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    auto *hint = new QLabel(QStringLiteral("Choose the process variables that will be converted to a Vantrel file. "), this);
    hint->setObjectName(QStringLiteral("Label3"));
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto *section = new QLabel(QStringLiteral("Process Variable Selections"), this);
    section->setObjectName(QStringLiteral("Label4"));
    layout->addWidget(section);
    auto *show = new QLabel(QStringLiteral("Show Variables:"), this);
    show->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(show);

    auto *row = new QHBoxLayout;
    m_frame = new QFrame(this);
    m_frame->setObjectName(QStringLiteral("Shape1"));
    m_frame->setFrameShape(QFrame::Box);
    m_boxLayout = new QVBoxLayout(m_frame);
    row->addWidget(m_frame, 1);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("VScroll1"));
    m_scroll->setRange(5, 20);
    row->addWidget(m_scroll);
    layout->addLayout(row);

    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_ok->setObjectName(QStringLiteral("Command1"));
    layout->addWidget(m_ok);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("pbHMIConvert"));
    m_progress->setRange(0, 100);
    m_progress->hide();
    layout->addWidget(m_progress);
    // The window follows its layout's size hint, so it grows and shrinks as boxes are added and
    // removed.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // The bar's value is the last box's index, not a count: a pvCount of 3 becomes 5 and gives six
    // boxes, 30 becomes 20 and gives twenty-one. The boxes are built and the bar set before
    // valueChanged is connected, so the opening position does not build them a second time.
    const int first = std::clamp(m_p.pvCount, 5, 20);
    buildBoxes(first);
    m_scroll->setValue(first);
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) { buildBoxes(v); });
    connect(m_ok, &QPushButton::clicked, this, [this] { ConvertHMIFile(); });
    connect(this, &QDialog::finished, this, &HmiConversionWindow::unloadOnce);
}

HmiConversionWindow::~HmiConversionWindow() { unloadOnce(); }

// Reached from the finished signal, from a successful conversion and from the destructor; the flag
// lets only the first of them release polling.
void HmiConversionWindow::unloadOnce()
{
    if (m_unloaded)
        return;
    m_unloaded = true;
    m_polling.reset();
}

// Adds or removes boxes at the end until indexes 0 to lastIndex exist, leaving the others
// untouched. FilePVCount in the shared log state follows the box count, so moving the bar to 7
// sets it to 8.
void HmiConversionWindow::buildBoxes(int lastIndex)
{
    // m_select has HmiOutputSlots entries, so 21 is the highest index a box may use.
    lastIndex = std::clamp(lastIndex, 0, HmiOutputSlots - 1);
    m_p.files.FilePVCount = lastIndex + 1;
    while (int(m_boxes.size()) > lastIndex + 1) {
        // Its choice stays in the selection and comes back with the box.
        delete m_boxes.back();
        m_boxes.pop_back();
    }
    while (int(m_boxes.size()) <= lastIndex) {
        const int i = int(m_boxes.size());
        auto *box = new QComboBox(m_frame);
        box->setObjectName(QStringLiteral("cmbHMIPVs%1").arg(i));
        box->addItems(m_names);
        const int pos = m_select[size_t(i)];
        // A saved position past this file's names shows as an empty box. The number stays in
        // m_select until the operator picks another or OK reads the box back as -1.
        box->setCurrentIndex(pos >= 0 && pos < m_names.size() ? pos : -1);
        // The activated signal comes from the operator's choice and not from setCurrentIndex
        // above, so building a box does not overwrite its saved choice.
        connect(box, &QComboBox::activated, this, [this, i](int index) { m_select[size_t(i)] = index; });
        m_boxLayout->addWidget(box);
        m_boxes.push_back(box);
    }
}

bool HmiConversionWindow::ConvertHMIFile()
{
    const auto busy = [this](bool on) {
        if (m_p.setBusy)
            m_p.setBusy(on);
    };
    busy(true);
    for (int i = 0; i < boxCount(); ++i)
        m_select[size_t(i)] = m_boxes[size_t(i)]->currentIndex();
    m_progress->setValue(0);
    m_progress->show();
    // Painted before the conversion holds the thread; no event of anyone else's runs here.
    m_progress->repaint();

    QString error;
    // Only the columns that have a box are converted; choices beyond boxCount() stay in m_select
    // unused.
    const std::optional<QString> text = ConvertHmiText(m_p.files.CurrentFile, m_select, boxCount(), error);
    const QString out = HmiOutputPath(m_p.files.FileName);
    // Asked only once there is text to write, so a failed conversion reports its error without a
    // question about replacing. Declining returns false with the file untouched and the window
    // still open.
    if (text && QFileInfo::exists(out)) {
        // It may be an earlier log: replaced only when the operator says so, as every writer asks.
        if (MsgBoxDestructive(m_p.dialogs,
                   out + QStringLiteral(" already exists.") + QLatin1Char('\r') + QStringLiteral("Would you like to replace it?"),
                   int(Msg::YesNo) | Msg::Exclamation, QStringLiteral("File Conversion"))
            != Msg::Yes) {
            m_progress->hide();
            busy(false);
            return false;
        }
    }
    if (text) {
        QString reason;
        if (!WriteWholeFile(out, text->toLatin1(), &reason))
            error = out + QStringLiteral(": ") + reason;
    }
    // Conversion and write failures meet here. A failed write leaves error non-empty even when no
    // reason was given, because the path is put in front of it. The busy state ends before the
    // message waits for an answer.
    if (!text || !error.isEmpty()) {
        busy(false);
        MsgBox(m_p.dialogs, error, int(Msg::OkOnly) | Msg::Exclamation, QStringLiteral("File Conversion"));
        return false;
    }
    m_progress->setValue(100);
    m_p.files.HMIConvertPending = false;
    TimedMsgBox(m_p.dialogs, QStringLiteral("File converted successfully."), 1, int(Msg::OkOnly),
                QStringLiteral("File Conversion"));
    m_progress->hide();
    // Hiding does not delete the dialog as closing would, so its members can still be used while
    // the new log is opened.
    hide();
    if (m_p.openFile)
        m_p.openFile(out);
    busy(false);
    // The choices are stored only after a successful conversion; cancelled or failed attempts
    // leave the saved ones alone.
    SaveHmiSelection(m_p.settings, m_select);
    // Hiding a dialog does not emit finished, so polling is released here by name and not left to
    // the close that follows.
    unloadOnce();
    close();
    return true;
}

} // namespace kv
