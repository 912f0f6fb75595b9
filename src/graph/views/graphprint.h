#pragma once
// The File menu's graph print: printer choice, frame and legend drawn onto the plot, the plot on
// a landscape page with two title lines, then a clean redraw and the audit entry.
#include "platform/hookset.h"
#include <QImage>
#include <QString>
#include <functional>
#include <memory>

class QPrinter;

namespace kv {

class AuditLogger;
class FormRegistry;
class PainterCanvas;
struct PrintChoiceResult;
struct MainWindowState;
struct PollList;
struct GraphScale;
struct Services;

class GraphPrint {
public:
    struct Hooks {
        std::function<void(bool)> setBusy;     // hourglass pointer
        std::function<QString()> fileName;     // dlg1: the log or view file
        std::function<void()> redraw;          // DrawLiveGraph, then ScrollFileView
        // The printer for the chosen entry; null when the operator gave up (no PDF file named).
        std::function<std::unique_ptr<QPrinter>(const QString &entry)> makePrinter;

        QStringList missing() const
        {
            return hooks::unset<Hooks>({
                {"setBusy", bool(setBusy)}, {"fileName", bool(fileName)}, {"redraw", bool(redraw)},
                {"makePrinter", bool(makePrinter)}
            });
        }
    };
    GraphPrint(const PollList &poll, const GraphScale &scale, MainWindowState &ms, Services &sv, FormRegistry &forms, AuditLogger &audit,
               PainterCanvas &plot, Hooks hooks);

    // cmdprint: asks for the printer and returns; the print follows the person's choice.
    void PrintGraph();
    // Labels the first eleven traces where they cross plot column X.
    void DrawLegend(double X);

    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    // The hidden page box Picture1 as the last print left it.
    const QImage &pageBox() const { return m_pageBox; }

private:
    void printWith(const PrintChoiceResult &choice);
    void drawFrame();
    void busy(bool on);

    const PollList &m_poll;
    const GraphScale &m_scale;
    MainWindowState &m_ms;
    Services &m_sv;
    FormRegistry &m_forms;
    AuditLogger &m_audit;
    PainterCanvas &m_plot;
    Hooks m_hooks;
    QString m_title, m_subtitle;
    QImage m_pageBox;
};

} // namespace kv
