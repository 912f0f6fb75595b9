// The graph's dialogs, the file view's drawing and the graph print, plugged into the program.
#include "link/audittrail.h"
#include "link/menuitems.h"
#include "platform/dialogs.h"
#include "link/formnames.h"
#include "graph/filegraph.h"
#include "graph/views/graphprint.h"
#include "graph/views/graphwindows.h"
#include "graph/livegraph.h"
#include "logging/tools/logfileviewsource.h"
#include "mainwindow/mainwindow.h"
#include "graph/plotwidget.h"
#include "platform/printing.h"
#include "app/program.h"
#include "app/mainwindowadapter.h"

#include <QAction>
#include <QPrinter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>

namespace kv {

void Program::registerGraphDialogsForms()
{
    m_forms.registerForm(form::GraphProperties, [this]() -> QWidget * {
        auto model = std::make_unique<GraphPropertiesModel>(m_core.graph().writableScale(), m_sv.clock, m_sv.dialogs,
                                                            m_core.audit());
        return new GraphPropertiesWindow(std::move(model), m_window->fahrenheitChecked(), m_ms, m_forms, m_window.get());
    });
    // These three load afresh each time they are opened, as their closing unloads them.
    const auto unloadOnClose = [](QWidget *w) {
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    };
    m_forms.registerForm(form::Colors, [this, unloadOnClose]() -> QWidget * {
        return unloadOnClose(new GridColorsWindow(m_core.graph().writableScale(), m_sv.dialogs, m_window.get()));
    });
    m_forms.registerForm(form::Axes, [this, unloadOnClose]() -> QWidget * {
        LiveGraph &graph = m_core.graph();
        auto model = std::make_unique<AxesModel>(m_st.poll, graph.writableScale(), graph.fonts().iFontSize, m_sv.settings,
                                                 [this] { m_window->LayoutMainWindow(); });
        return unloadOnClose(new AxesWindow(std::move(model), m_window.get()));
    });
    m_forms.registerForm(form::Legend, [this, unloadOnClose]() -> QWidget * {
        return unloadOnClose(new LegendWindow(legendRows(m_st.poll), m_window.get()));
    });

    // The file view: drawn from the file scroll bar's position.
    LogFileViewSource::Bar bar;
    bar.visible = [this] { return !m_window->hsbfile()->isHidden(); };
    bar.value = [this] { return m_window->hsbfile()->value(); };
    bar.setSteps = [this](int max, int largeChange) {
        // The drawing in progress already follows the bar; a value held to the new maximum must
        // not start another one.
        QScrollBar *b = m_window->hsbfile();
        const QSignalBlocker block(b);
        b->setMaximum(std::max(b->minimum(), max));
        b->setPageStep(largeChange);
    };
    bar.hideNoteBox = [this] { m_adapter->hideNoteBox(); };
    auto source = std::make_shared<LogFileViewSource>(m_files, std::move(bar));
    auto drawer = std::make_shared<FileGraphDrawer>(m_core.graph(), m_core.graph().writableScale(), *m_adapter, *source);
    m_adapter->hooks.drawFile = [source, drawer] { drawer->ScrollFileView(); };
    m_adapter->hooks.drawing = [drawer] { return drawer->FileDrawing; };
    hooks::report("MainWindowAdapter", m_adapter->hooks.missing());

    // File > Print.
    GraphPrint::Hooks hooks;
    hooks.setBusy = [this](bool busy) { m_window->setBusyCursor(busy); };
    hooks.fileName = [this] { return m_files.FileName; };
    hooks.redraw = [this] {
        m_core.graph().DrawLiveGraph();
        m_adapter->ScrollFileView();
        m_plot->update();
    };
    hooks.makePrinter = [this](const QString &entry) { return printerFor(entry); };
    auto print = std::make_shared<GraphPrint>(m_st.poll, m_st.scale, m_ms, m_sv, m_forms, m_core.audit(), m_plot->canvas(), std::move(hooks));
    if (QAction *a = m_window->action(menu::cmdprint))
        QObject::connect(a, &QAction::triggered, m_window.get(), [this, print] {
            // Not inside the menu's own handling, nor inside an exchange: the print opens the
            // printer choice, a dialog.
            EventPump::personGives(m_window.get(), [print] { print->PrintGraph(); }, {.betweenCycles = true, .waitsItsTurn = true});
        });
}

} // namespace kv
