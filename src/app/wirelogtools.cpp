// The log-file tools put into the program: the column choice of an opened file (frmopen), the
// HMI conversion (frmOpenHMIFile) and "&Backup Screen Data".
#include "link/audittrail.h"
#include "link/menuitems.h"
#include "link/formnames.h"
#include "logging/tools/filecolumns.h"
#include "logging/tools/filecolumnswindow.h"
#include "app/graphinteractionwiring.h"
#include "logging/tools/hmiconversionwindow.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "mainwindow/mainwindow.h"
#include "link/polllist.h"
#include "platform/paths.h"
#include "windows/printerchoice.h"
#include "platform/printing.h"
#include "app/program.h"
#include "logging/tools/screenbackup.h"
#include "logging/tools/sourcedataprint.h"
#include "logging/tools/sourceviewerwindow.h"

#include <QAction>
#include <QPrinter>
#include <QPointer>
#include <QTimer>

namespace kv {

// Yields the printer for an entry of the printer choice. The PDF entry asks for a file name first,
// and cancelling gives a null pointer, which callers must take as a print called off. Other
// entries go on with an empty file name.
std::unique_ptr<QPrinter> Program::printerFor(const QString &entry)
{
    QString pdf;
    if (entry == QLatin1String(PdfFileEntry)) {
        pdf = m_sv.dialogs.saveFileName(QStringLiteral("Print to PDF file"), documentsPath(), QStringLiteral("PDF files (*.pdf)"));
        if (pdf.isEmpty())
            return nullptr;
        // The test ignores case: "report" becomes "report.pdf", while "REPORT.PDF" stays as it is.
        if (!pdf.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
            pdf += QStringLiteral(".pdf");
    }
    return makePrinter(entry, pdf);
}

void Program::registerLogToolForms()
{
    m_forms.registerForm(form::OpenLog, [this]() -> QWidget * {
        // The window gets only a reference to this object. The empty lambda connected to destroyed
        // below holds a shared pointer to it; without that capture the choice would be gone as
        // soon as this factory returned.
        auto choice = std::make_shared<FileColumnChoice>(
            m_files, m_core.polls(), *m_window, m_sv.timer1,
            FileColumnChoice::Hooks{[this](const QString &c) { m_window->setItemCaption(menu::cmdall, c); }});
        auto *w = new FileColumnsWindow(*choice, m_window.get());
        // The choice lives as long as its window.
        QObject::connect(w, &QObject::destroyed, [choice] {});
        return w;
    });
    m_forms.registerForm(form::OpenHmiFile, [this]() -> QWidget * {
        HmiConversionWindow::Parts parts{m_files,  m_sv.settings,  m_sv.dialogs, m_st.poll.PVCount, m_sv.timer1,
                                         [this](const QString &path) {
                                             // The path handed back by the conversion window is
                                             // opened through the program's own log files, like
                                             // any other log.
                                             m_core.logs().OpenFile(path);
                                         },
                                         [this](bool busy) { m_window->setBusyCursor(busy); }};
        return new HmiConversionWindow(std::move(parts), m_window.get());
    });

    // The source-data window and its "Filter Points" dialog.
    SourceDataPrint::Hooks printHooks;
    printHooks.setBusy = [this](bool busy) { m_window->setBusyCursor(busy); };
    printHooks.currentUser = [this] { return m_st.user.CurrentUser; };
    printHooks.makePrinter = [this](const QString &entry) { return printerFor(entry); };
    // Made once and kept by the form's factory, so each viewer window built later prints through
    // the same object.
    auto sourcePrint = std::make_shared<SourceDataPrint>(m_ms, m_sv, m_forms, m_core.audit(), std::move(printHooks));
    m_forms.registerForm(form::LogView, [this, sourcePrint]() -> QWidget * {
        // Created afresh with each window and kept alive in the same way as the column choice, by
        // the capture in the destroyed connection.
        auto viewer = std::make_shared<SourceViewer>(
            SourceViewer::Parts{m_files, m_sv, m_core.logs(), m_core.audit()},
            SourceViewer::Hooks{[this](bool busy) { m_window->setBusyCursor(busy); }, [this] { return m_ms.SessionName; }});
        SourceViewerWindow::Hooks hooks;
        // The viewer's text, path and filters are collected when printing is asked for, so the
        // print shows the filters as set at that moment. The filter values go in by position:
        // comments, translation, replacement.
        hooks.print = [sourcePrint, this](const SourceViewer &v) {
            SourceDataPrint::Source src;
            src.SourceText = v.SourceText();
            src.sourceFileName = v.path();
            src.SourceEnciphered = v.SourceEnciphered();
            src.filters = {v.filter(SourceViewer::Filter::HideComments), v.filter(SourceViewer::Filter::Translate),
                           v.filter(SourceViewer::Filter::Replace)};
            sourcePrint->PrintSourceData(src);
        };
        hooks.showFilterPoints = [this] { m_forms.showForm(form::FilterPoints); };
        auto *w = new SourceViewerWindow(*viewer, std::move(hooks), m_window.get());
        QObject::connect(w, &QObject::destroyed, [viewer] {});
        // The window stays alive until control is back in the event loop, and its destroyed signal
        // then releases the viewer too. The null result tells the caller that there is nothing to
        // show.
        if (!w->loaded()) {
            // Cancelled at its first file choice: the window goes without being shown.
            w->deleteLater();
            return nullptr;
        }
        return w;
    });
    m_forms.registerForm(form::FilterPoints, [this]() -> QWidget * {
        return new FilterPointsDialog(m_sv.settings, m_sv.dialogs, [this](bool on) {
            // The viewer is looked up at each change, not remembered, as it can be closed or
            // replaced while this dialog exists. If there is none, the cast gives null and the
            // tick is dropped.
            if (auto *v = qobject_cast<SourceViewerWindow *>(m_forms.form(form::LogView)))
                v->setFilterPointsTicked(on);
        }, m_window.get());
    });

    // Shared with the menu action's handler below, which keeps it alive after this function
    // returns.
    auto backup = std::make_shared<ScreenDataBackup>(
        ScreenDataBackup::Parts{m_st.unit, m_files, m_sv, m_core.logs(), m_core.audit(), m_core.graph().screenMemory()},
        ScreenDataBackup::Hooks{[this](const QString &path) {
                                    const GraphNotes &notes = m_core.graph().notes();
                                    GraphInteractionWiring *gi = graphInteraction();
                                    // Without the interaction wiring there is no note log to write
                                    // through, so the notes are left out of the backup file.
                                    if (!gi)
                                        return;
                                    // Notes are numbered from 1 and ndc is the last number, so
                                    // slot 0 is skipped. The second test guards against a count
                                    // beyond the list: with ndc 3 and a list of 3 entries, only
                                    // notes 1 and 2 are written. NoteTime is read with the same
                                    // index and must reach as far as NoteText.
                                    for (int k = 1; k <= notes.ndc && k < int(notes.NoteText.size()); ++k)
                                        gi->noteLog().InsertNoteInFile(notes.NoteText[size_t(k)], notes.NoteTime[size_t(k)], path);
                                },
                                [this](bool busy) { m_window->setBusyCursor(busy); }});
    if (QAction *a = m_window->action(menu::cmdRetroLog)) {
        MainWindow *w = m_window.get();
        // Its boxes and its label's reads are an action of their own, once the link is free: a
        // zero timer would fire inside whatever exchange waits next.
        QObject::connect(a, &QAction::triggered, w, [w, backup] {
            EventPump::personGives(w, [backup] { backup->BackupScreenData(); }, {.betweenCycles = true, .waitsItsTurn = true});
        });
    }
}

} // namespace kv
