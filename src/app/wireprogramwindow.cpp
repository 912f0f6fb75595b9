// The program window wired into the program: the link, the audit trail, the main window's
// flags and timers, the live graph's notes and the printer choice.
#include "acquisition/acquisitionview.h"
#include "platform/eventpump.h"
#include "link/menuitems.h"
#include "link/formnames.h"
#include "link/audittrail.h"
#include "link/commandroutine.h"
#include "mainwindow/deferredtimers.h"
#include "graph/livegraph.h"
#include "mainwindow/mainwindow.h"
#include "platform/paths.h"
#include "platform/printing.h"
#include "app/program.h"
#include "app/mainwindowadapter.h"
#include "program/programprint.h"
#include "program/programwindow.h"
#include "link/unitidentifier.h"

#include <QDir>
#include <QPrinter>

namespace kv {

void Program::registerProgramWindowForms()
{
    // The factory builds in the order of need: hooks, controller, then window. Values are read
    // through the hooks at call time, so a session name or temperature unit changed later still
    // reaches the open window.
    m_forms.registerForm(form::Program, [this]() -> QWidget * {
        ProgramHooks h;
        h.ReadControlMode = [this](Door door) { return m_core.identifier().readControlMode(door); };
        h.IsTalking = [] { return EventPump::linkTaken(); };
        h.ProgramClosing = [this] { return m_ms.ProgramClosing; };
        h.setProgramClosing = [this] { m_ms.ProgramClosing = true; };
        h.startProgramKill = [this] { m_window->timers().startProgramKill(); };
        h.Fahrenheit = [this] { return m_window->isItemChecked(menu::cmdFahrenheit); };
        h.SessionName = [this] { return m_ms.SessionName; };
        // Index 1 is the second poll entry, counted from zero.
        h.Ch2SlotColour = [this] { return m_st.poll.entries[1].color; };
        h.PlaceNote = [this](const QString &text) {
            // A new marker and note box, the marker moved to the graph's right edge, then saved.
            AcquisitionView &view = *m_adapter;
            view.ClickPlot(Qt::RightButton, Qt::ShiftModifier, 50, 100);
            view.setNoteText(text);
            // ndc is read after the click and is checked before it indexes shpMessage; with no
            // valid slot the marker is not moved, but SaveNoteText still runs.
            GraphNotes &notes = m_core.graph().notes();
            if (notes.validSlot(notes.ndc))
                notes.shpMessage[size_t(notes.ndc)].Left = 100;
            view.SaveNoteText();
        };
        // std::move(h) leaves nothing to rely on in h, so each hook has to be set above this line.
        auto *ctl = new ProgramController(m_st, m_core.linkControl(), m_core.unitRecord(), m_sv, m_core.routine(), m_core.audit(), std::move(h));
        ProgramWindow::Parts parts;
        parts.controller = ctl;
        // Called later, with the controller and window handed in. The hooks keep w by reference,
        // so the ProgramPrint made here must not outlive that window.
        parts.makePrint = [this](ProgramController &c, ProgramWindow &w) {
            ProgramPrint::Hooks ph;
            // The PDF path is worked out at each call, so it follows the documents folder of that
            // moment; the file name is the same each time.
            ph.makePrinter = [](const QString &entry) {
                return makePrinter(entry, QDir(documentsPath()).filePath(QStringLiteral("Program Profile.pdf")));
            };
            ph.pictureSize = [&w] { return w.pctProgram()->size(); };
            ph.caption = [&w] { return w.windowTitle(); };
            ph.setBusy = [&w](bool on) { w.setBusy(on); };
            return std::make_unique<ProgramPrint>(c, m_st.unit, m_ms, m_sv, m_forms, m_core.audit(), std::move(ph));
        };
        return new ProgramWindow(std::move(parts), m_window.get());
    });
}

} // namespace kv
