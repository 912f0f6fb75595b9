/*
 * Builds the printer choice dialog and runs one asking of it. The buttons, a double click and a
 * rejection record their outcome in PrinterChoice and then close the dialog, and closeEvent
 * settles the shared PrintCancelled flag. askForPrinter shows the registered form without blocking
 * and leaves whenAnswered a function that reads the outcome and returns the work to do with it.
 */
#include "windows/printdialog.h"
#include "link/formnames.h"

#include "windows/formregistry.h"
#include "windows/mainwindowstate.h"
#include "windows/windowlife.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPrinterInfo>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

PrinterList PrinterList::installed()
{
    PrinterList l;
    l.names = QPrinterInfo::availablePrinterNames();
    l.defaultName = QPrinterInfo::defaultPrinterName();
    // Needs defaultName filled in first; with no default printer the name is empty and the answer
    // is false.
    l.defaultDuplex = duplexByDefault(l.defaultName);
    return l;
}

// An empty name and the PDF entry stand for no installed printer, so neither is looked up. Only
// long-side duplex counts: a printer set to short-side by default gives false.
bool PrinterList::duplexByDefault(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(PdfFileEntry))
        return false;
    return QPrinterInfo::printerInfo(name).defaultDuplexMode() == QPrinter::DuplexLongSide;
}

PrintDialog::PrintDialog(MainWindowState &state, const PrinterList &printers, QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_choice(state)
{
    setObjectName(formName(form::Print));
    setModal(false);
    setWindowTitle(QStringLiteral("Print"));

    auto *label = new QLabel(QStringLiteral("Available Printers:"), this);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstPrinters"));
    auto *cmdSet = new QPushButton(QStringLiteral("Print"), this);
    cmdSet->setObjectName(QStringLiteral("cmdSet"));
    cmdSet->setDefault(true);
    auto *cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    m_includeFile = new QCheckBox(QStringLiteral("Include Filename"), this);
    m_includeFile->setObjectName(QStringLiteral("chkIncludeFileName"));
    m_includeFile->setChecked(true);
    m_includeSession = new QCheckBox(QStringLiteral("Include Session Name"), this);
    m_includeSession->setObjectName(QStringLiteral("chkIncludeSessionName"));
    m_includeSession->setChecked(true);
    m_duplex = new QCheckBox(QStringLiteral("Print on both sides"), this);
    m_duplex->setObjectName(QStringLiteral("chkDuplex"));
    // Stays hidden until a request asks for it through showDuplex.
    m_duplex->hide();

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSet);
    buttons->addWidget(cmdCancel);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(label);
    outer->addWidget(m_list);
    outer->addWidget(m_includeFile);
    outer->addWidget(m_includeSession);
    outer->addWidget(m_duplex);
    outer->addLayout(buttons);

    connect(m_duplex, &QCheckBox::toggled, this, [this](bool on) { m_choice.duplexChanged(on); });
    connect(cmdSet, &QPushButton::clicked, this, &PrintDialog::PrintSelected);
    connect(cmdCancel, &QPushButton::clicked, this, &PrintDialog::CancelChoice);
    // PrintSelected reads the list's current item, so the double-clicked one is made current
    // first.
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        m_list->setCurrentItem(item);
        PrintSelected();
    });

    m_choice.load();
    const QStringList entries = PrinterChoice::entriesFor(printers.names);
    m_list->addItems(entries);
    const QString current = state.CurrentPrinter.isEmpty() ? printers.defaultName : state.CurrentPrinter;
    m_list->setCurrentRow(PrinterChoice::selectionFor(entries, current));
    // The default printer's duplex mode came with the list; only another printer has to be looked
    // up.
    const bool duplex = current == printers.defaultName ? printers.defaultDuplex : PrinterList::duplexByDefault(current);
    // When this checks the box, the toggled connection made above carries it into PrintDuplex.
    m_duplex->setChecked(duplex);

    setFixedSize(320, 300);
}

// With no entry selected nothing is recorded and the dialog stays open.
void PrintDialog::PrintSelected()
{
    const QListWidgetItem *item = m_list->currentItem();
    if (!item)
        return;
    // Recorded before close(), because closeEvent derives PrintCancelled from whether a printer
    // was chosen.
    m_choice.print(item->text());
    close();
}

void PrintDialog::CancelChoice()
{
    m_choice.cancel();
    close();
}

// Esc reaches a QDialog as reject(); it takes the Cancel button's path here, so it also ends in
// close() and closeEvent.
void PrintDialog::reject()
{
    CancelChoice();
}

void PrintDialog::closeEvent(QCloseEvent *e)
{
    m_choice.closed();
    // QDialog's own handler would run reject() and count a printout as cancelled.
    QWidget::closeEvent(e);
}

void askForPrinter(FormRegistry &forms, MainWindowState &state, const PrintRequest &req, QWidget *requester,
                   std::function<void(const PrintChoiceResult &)> print)
{
    // A dialog left from an earlier asking that nobody released starts afresh.
    if (QWidget *old = forms.form(form::Print); old && !old->isVisible())
        forms.unloadForm(form::Print);
    // Cleared for this asking, so that an earlier cancel is not taken for its answer.
    state.PrintCancelled = false;
    QPointer<PrintDialog> dlg = qobject_cast<PrintDialog *>(forms.loadForm(form::Print));
    if (!dlg)
        return;
    // Set on each asking, since the boxes shown depend on the request and not on the dialog.
    dlg->chkIncludeFileName()->setVisible(req.showIncludeBoxes);
    dlg->chkIncludeSessionName()->setVisible(req.showIncludeBoxes);
    dlg->chkDuplex()->setVisible(req.showDuplex);
    dlg->show();
    dlg->raise();
    // Works in two stages: the outer function copies the answer out of the dialog, and the one it
    // returns uses only those copies, so it can unload the form before calling print. The `forms`
    // registry is held by reference and must outlive the answer.
    whenAnswered(dlg, requester, [dlg, &forms, print = std::move(print)]() -> std::function<void()> {
        const bool cancelled = !dlg->printed();
        PrintChoiceResult r;
        r.includeFileName = dlg->chkIncludeFileName()->isChecked();
        r.includeSessionName = dlg->chkIncludeSessionName()->isChecked();
        return [&forms, cancelled, r, print] {
            // A dialog that is visible again by now is in use for another asking and is left
            // standing.
            if (QWidget *w = forms.form(form::Print); w && !w->isVisible())
                forms.unloadForm(form::Print);
            // A cancelled answer still unloads the form above; only the printout is skipped.
            if (!cancelled)
                print(r);
        };
    });
}

} // namespace kv
