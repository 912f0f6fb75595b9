/*
 * Passes requests from the graph, log files, polling loop, identification and start-up on to the
 * main window, the core parts or another open form. Almost no state is kept here: each call
 * reaches its target afresh through the Program reference, so a form that is opened or unloaded
 * between two calls is noticed by the next. Calls that need the graph interaction, a form, the
 * alarm reporter or the exporter test for it first and otherwise do nothing or return an empty,
 * zero or false answer. The two drawing hooks are called without such a test.
 */
#include "app/mainwindowadapter.h"
#include "link/menuitems.h"
#include "link/formnames.h"

#include "acquisition/acquisitionloop.h"
#include "advanced/advancedsettingswindow.h"
#include "configuration/configwindow.h"
#include "program/programwindow.h"
#include "mainwindow/commandline/commandlinehub.h"
#include "link/controllerlink.h"
#include "app/graphinteractionwiring.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "mainwindow/mainwindow.h"
#include "mainwindow/menucatalog.h"
#include "graph/plotwidget.h"
#include "link/polllist.h"
#include "app/program.h"
#include "app/shutdown.h"
#include "windows/windowlife.h"

#include <QLabel>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

namespace kv {

namespace {
// In a Qt menu text the ampersand marks the V as the access key and is not shown as a character.
const QString AllVariablesCaption = QStringLiteral("All &Variables");
}

// ---- GraphHost -------------------------------------------------------------------------------

bool MainWindowAdapter::fileOpen() const { return m_p.core().files().FileOpen; }
bool MainWindowAdapter::fileLogging() const { return m_p.core().files().filelog; }
int MainWindowAdapter::filePVCount() const { return m_p.core().files().FilePVCount; }
double MainWindowAdapter::fileSpanHours() const { return m_p.core().files().FileSpanHours; }
// Changes visibility alone; the range and step sizes are set by setFileScrollBar.
void MainWindowAdapter::setFileBarVisible(bool visible) { m_p.window().hsbfile()->setVisible(visible); }

void MainWindowAdapter::closeLogFile()
{
    m_p.core().logs().CloseLogFile();
}

// Does the same as LayoutMainWindow further down. The names differ only in case, which makes them
// two separate functions to override.
void MainWindowAdapter::layoutMainWindow() { m_p.window().LayoutMainWindow(); }
void MainWindowAdapter::doForm1Strings() { m_p.window().DoForm1Strings(); }
void MainWindowAdapter::queuePollingCycle() { m_p.queuePollingCycle(); }
void MainWindowAdapter::setBusy(bool busy) { m_p.window().setBusyCursor(busy); }
void MainWindowAdapter::liveBarChanged() { m_p.syncLiveBar(); }

void MainWindowAdapter::allVariablesHidden()
{
    // Brings the menu in line with an empty plot: the caption goes back to its standard text and
    // the check of each slot from 0 to PollSlots - 1 is cleared. Only the window is called here,
    // so hiding the traces themselves is the caller's part.
    MainWindow &w = m_p.window();
    w.setAllVariablesCaption(AllVariablesCaption);
    for (int k = 0; k < PollSlots; ++k)
        w.setVariableChecked(k, false);
}

// QWidget::update only schedules a repaint, so several changes made in one go end in a single
// painting once control is back in the event loop.
void MainWindowAdapter::plotChanged() { m_p.plot().update(); }

void MainWindowAdapter::hideSampleSetMarks()
{
    // The marks belong to the graph interaction, so without one there is nothing to hide.
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->mouse().hideSampleSetMarks();
}

void MainWindowAdapter::showNoteBox(int index)
{
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->refreshNoteBox(index);
}

// ---- LogWindow -------------------------------------------------------------------------------

void MainWindowAdapter::setFileMenu(bool openEnabled, bool saveEnabled, bool closeEnabled)
{
    m_p.window().setFileMenu(openEnabled, saveEnabled, closeEnabled);
}

void MainWindowAdapter::setCaption(const QString &caption)
{
    m_p.window().setWindowTitle(caption);
}

QString MainWindowAdapter::sessionName() const { return m_p.mainState().SessionName; }

void MainWindowAdapter::setLogIcon(LogIcon icon)
{
    // Splits one state into two flags: Logging gives true and false, PathLost gives false and
    // true, and any other value gives false twice, so the two icons are never asked for together.
    m_p.window().setLogIcons(icon == LogIcon::Logging, icon == LogIcon::PathLost);
}

bool MainWindowAdapter::fahrenheitChecked() const { return m_p.window().fahrenheitChecked(); }
void MainWindowAdapter::runPollingCycle() { m_p.runPollingCycle(); }
void MainWindowAdapter::LayoutMainWindow() { m_p.window().LayoutMainWindow(); }
void MainWindowAdapter::setLiveScrollBarVisible(bool visible) { m_p.window().setLiveScrollBarVisible(visible); }

void MainWindowAdapter::setFileScrollBar(bool visible, int max, int largeChange, int smallChange)
{
    m_p.window().setFileScrollBar(visible, max, largeChange, smallChange);
}

int MainWindowAdapter::fileScrollValue() const { return m_p.window().hsbfile()->value(); }
// QScrollBar limits the value to its range, so the range has to be set first: with a maximum of
// 100, a value of 120 becomes 100. A value that really changes also emits valueChanged, and
// whatever is connected to it runs before this returns.
void MainWindowAdapter::setFileScrollValue(int value) { m_p.window().hsbfile()->setValue(value); }
void MainWindowAdapter::setAllVariablesCaption(const QString &caption) { m_p.window().setAllVariablesCaption(caption); }
void MainWindowAdapter::setVariableChecked(int slot, bool checked) { m_p.window().setVariableChecked(slot, checked); }
void MainWindowAdapter::LoadPollList() { m_p.core().polls().LoadPollList(); }

void MainWindowAdapter::chooseFileColumns(std::function<void()> chosen)
{
    const Form name = form::OpenLog;
    // One closed whose answer has yet to run is built afresh for this file.
    if (QWidget *old = m_p.forms().form(name); old && !old->isVisible())
        m_p.forms().unloadForm(name);
    // Without a window there is no question to answer: the function returns and chosen is never
    // called.
    QWidget *w = m_p.forms().showForm(name);
    if (!w)
        return;
    // Answered by OK or its close box; the window is released before the file is shown.
    whenAnswered(w, &m_p.window(), [this, name, chosen = std::move(chosen)]() -> std::function<void()> {
        // The answer handler does no work itself but returns the function that does. That function
        // holds its own copies of name and chosen, so it does not depend on the handler still
        // existing when it runs.
        return [this, name, chosen] {
            // Looked up again by name, since the window shown earlier may be gone by now. One that
            // is visible has been opened anew in the meantime and is left alone.
            if (QWidget *d = m_p.forms().form(name); d && !d->isVisible())
                m_p.forms().unloadForm(name);
            chosen();
        };
    });
}

void MainWindowAdapter::showHmiConversion() { m_p.forms().showForm(form::OpenHmiFile); }

// ---- FileGraph -------------------------------------------------------------------------------

void MainWindowAdapter::fileViewOpened(const FileViewInfo &info) { m_p.mainState().DataStartTime = info.start; }
// AllShown follows the file view in both directions: true when it opens, false when it closes.
void MainWindowAdapter::fileViewChanged(bool open) { m_p.core().graph().AllShown = open; }

// Called without a test, so a callable has to be in place before the first scroll; an empty
// std::function throws std::bad_function_call.
void MainWindowAdapter::ScrollFileView() { hooks.drawFile(); }
void MainWindowAdapter::DrawGrid() { m_p.core().graph().DrawGrid(); }
void MainWindowAdapter::endFileView() { m_p.core().graph().endFileView(); }
void MainWindowAdapter::hideVariables(int last) { m_p.core().graph().hideVariables(last); }

void MainWindowAdapter::clearNotes()
{
    // Empties the model and repaints the plot. The note box is a widget of its own and is dealt
    // with by hideNoteBox.
    m_p.core().graph().notes().clearAll();
    m_p.plot().update();
}

void MainWindowAdapter::hideNoteBox()
{
    // Model and widget change together. With the widget alone hidden, the next transfer of the
    // model's visibility to the box would bring it back.
    m_p.core().graph().notes().rtbNote.visible = false;
    m_p.window().rtbNote()->hide();
}

void MainWindowAdapter::clearFileEndFlag() { m_p.core().graph().TraceAtRightEdge = false; }

// ---- VariableMenuHost ------------------------------------------------------------------------

bool MainWindowAdapter::variableChecked(int slot) const { return m_p.window().isItemChecked(pollItemName(slot)); }
bool MainWindowAdapter::samplesChecked() const { return m_p.window().isItemChecked(menu::cmdSamples); }
void MainWindowAdapter::setSamplesChecked(bool checked) { m_p.window().setItemChecked(menu::cmdSamples, checked); }
bool MainWindowAdapter::propertiesEnabled() const { return m_p.window().isItemEnabled(menu::cmdproperties); }

void MainWindowAdapter::setCrosshairCursor(bool on)
{
    // Switching off removes the plot's own cursor, so that it takes its parent's again, instead of
    // forcing an arrow. The overload without an argument can only switch the cross on.
    if (on)
        m_p.plot().setCursor(Qt::CrossCursor);
    else
        m_p.plot().unsetCursor();
}

void MainWindowAdapter::setFileVariable(int slot, bool shown)
{
    // Slot numbers from 0 to PollSlots - 1 are accepted; any other, such as -1, is ignored and
    // never reaches the array index.
    if (slot >= 0 && slot < PollSlots)
        m_p.core().files().FileVar[static_cast<size_t>(slot)] = shown;
}

void MainWindowAdapter::reopenFile()
{
    // Read again from its name: with a file on view no column choice is asked.
    const QString name = m_p.core().files().FileName;
    // Both are needed: a name may remain with no file open, and an empty name gives nothing to
    // read.
    if (!m_p.core().files().FileOpen || name.isEmpty())
        return;
    // The name is passed from a local copy, so it stays intact even if opening resets the stored
    // FileName on the way.
    m_p.core().logs().OpenFile(name);
}

void MainWindowAdapter::moveLiveBarToMax()
{
    // The model first and the widget after it without its signal: the redraw that follows
    // places the window, as the change handler would.
    LiveScrollBar &bar = m_p.core().graph().liveBar();
    bar.Value = bar.Max;
    m_p.syncLiveBar();
}

double MainWindowAdapter::savedTimeLine() const { return m_p.mainState().SavedTimeLine; }

// ---- AcquisitionView -------------------------------------------------------------------------

bool MainWindowAdapter::IsFormLoaded(Form f) const { return m_p.forms().IsFormLoaded(f); }
int MainWindowAdapter::Cur_Seg() const
{
    // The cast of a null pointer is null too, so an unloaded program window and a form of another
    // type both lead to segment 0.
    const auto *w = qobject_cast<const ProgramWindow *>(m_p.forms().form(form::Program));
    return w ? w->curSeg() : 0;
}
bool MainWindowAdapter::BackDoorIsTalking() const
{
    // An unloaded window counts as not talking, so the caller needs no check of its own.
    const auto *w = qobject_cast<const AdvancedSettingsWindow *>(m_p.forms().form(form::Backdoor));
    return w && w->BackDoorIsTalking();
}
void MainWindowAdapter::Get_Mode()
{
    // Only a configuration window that is already loaded is asked; this call does not open one.
    if (auto *w = qobject_cast<conf::ConfigWindow *>(m_p.forms().form(form::ConfTK)))
        w->Get_Mode();
}
bool MainWindowAdapter::imgONVisible() const { return m_p.window().isItemVisible(menu::imgON); }
bool MainWindowAdapter::imgOFFVisible() const { return m_p.window().isItemVisible(menu::imgOFF); }
void MainWindowAdapter::setRunIcons(bool running, bool standby) { m_p.window().setRunIcons(running, standby); }

void MainWindowAdapter::setLogIconVisible(bool on)
{
    MainWindow &w = m_p.window();
    // The broken-log icon stands in its place while the log's folder is lost.
    w.setItemVisible(menu::imgLOG, on && !w.isItemVisible(menu::imgBrokeLog));
}

void MainWindowAdapter::setStopwatchVisible(bool on) { m_p.window().setItemVisible(menu::imgStopwatch, on); }
void MainWindowAdapter::setAlarmIconVisible(bool on) { m_p.window().setItemVisible(menu::imgAlarm, on); }
void MainWindowAdapter::setLowTempVisible(bool on) { m_p.window().setItemVisible(menu::shpLT, on); }
void MainWindowAdapter::setReadOnlyIconVisible(bool on) { m_p.window().setItemVisible(menu::imgRO, on); }
bool MainWindowAdapter::alarmTimerOn() const { return m_p.window().timers().tmrAlarm().isActive(); }

void MainWindowAdapter::setAlarmTimer(bool on)
{
    // Starting a running QTimer begins its interval again. Without the isActive test, repeated
    // requests for "on" that come faster than the interval would keep pushing the timeout away,
    // and it would never fire. Stopping an idle timer does nothing, so that branch needs no test.
    QTimer &t = m_p.window().timers().tmrAlarm();
    if (on && !t.isActive())
        t.start();
    else if (!on)
        t.stop();
}

void MainWindowAdapter::UpdateAutoReadOnly() { m_p.window().UpdateAutoReadOnly(); }
void MainWindowAdapter::showScheduleWindow() { m_p.forms().showForm(form::Schedule); }
void MainWindowAdapter::showAlarmWindow() { m_p.forms().showForm(form::Alarm); }
bool MainWindowAdapter::ZoomPending() const { return m_p.core().selection().ZoomPending; }
// Like drawFile, this hook must hold a callable before it is asked.
bool MainWindowAdapter::FileDrawing() const { return hooks.drawing(); }
void MainWindowAdapter::setCrosshairCursor() { m_p.plot().setCursor(Qt::CrossCursor); }
void MainWindowAdapter::clearCommandLineList() { m_p.commandLine().clearList(); }

void MainWindowAdapter::ClickPlot(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, float x, float y)
{
    // The receiving side takes integer codes, so Qt's button and modifiers are converted by
    // PlotWidget first. The coordinates widen from float to double without loss.
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->ClickPlot(PlotWidget::buttonCode(button), PlotWidget::shiftCode(modifiers), x, y);
}

void MainWindowAdapter::setNoteText(const QString &text)
{
    // This, SaveNoteText and Add_Note have no effect while there is no graph interaction, and no
    // result tells the caller so.
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->setNoteText(text);
}

void MainWindowAdapter::SaveNoteText()
{
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->SaveNoteText();
}

void MainWindowAdapter::Add_Note(const QString &text)
{
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->Add_Note(text);
}

// ---- UnitIdentityView ------------------------------------------------------------------------

bool MainWindowAdapter::AutoDryPoll() const { return m_p.startUp().AutoDryPoll; }
void MainWindowAdapter::setProgramMenuEnabled(bool on) { m_p.window().setItemEnabled(menu::cmdProgram, on); }
void MainWindowAdapter::ApplyUserRights() { m_p.applyUserRights(); }

// ---- MainWindowPeers -------------------------------------------------------------------------

void MainWindowAdapter::MainTimer() { m_p.runPollingCycle(); }
void MainWindowAdapter::askOneCycle() { m_p.core().loop().askOneCycle(); }
void MainWindowAdapter::PollSetPointTable() { m_p.core().loop().setPointPoll().PollSetPointTable(); }
void MainWindowAdapter::ReadControlMode() { m_p.core().identifier().ReadControlMode(); }
void MainWindowAdapter::ScrollLiveView() { m_p.core().graph().ScrollLiveView(); }
void MainWindowAdapter::DrawLiveGraph() { m_p.core().graph().DrawLiveGraph(); }
void MainWindowAdapter::RedrawForNewScale() { m_p.core().graph().RedrawForNewScale(); }

void MainWindowAdapter::PlotFontChanged(double points)
{
    // The canvas gets the new size before the repaint is requested, so the next painting already
    // uses it.
    m_p.core().graph().canvas().setFontSize(points);
    m_p.plot().update();
}

QString MainWindowAdapter::SaveSettings(const QString &fileName) { return m_p.saveSettings(fileName); }
QString MainWindowAdapter::LoadSettings(const QString &fileName) { return m_p.loadSettings(fileName); }
bool MainWindowAdapter::QueryUnload(int unloadMode) { return m_p.shutdown().QueryUnload(unloadMode); }
void MainWindowAdapter::Unload() { m_p.shutdown().Unload(); }

// ---- AlarmReporter and LogExporter -----------------------------------------------------------

QString MainWindowAdapter::GetAlarmCondition() { return alarms ? alarms->GetAlarmCondition() : QString(); }

void MainWindowAdapter::AlarmEmail(const QString &alarmCondition)
{
    // With no reporter plugged in, GetAlarmCondition returns an empty text and no mail is sent.
    if (alarms)
        alarms->AlarmEmail(alarmCondition);
}

void MainWindowAdapter::ExportLogFile(QString &fileName)
{
    // The name is passed by reference, so the exporter can change it for the caller; with no
    // exporter it comes back as it was.
    if (exporter)
        exporter->ExportLogFile(fileName);
}

void MainWindowAdapter::EmailLogFile(const QString &fileName)
{
    if (exporter)
        exporter->EmailLogFile(fileName);
}

// ---- StartUpWindow ---------------------------------------------------------------------------

void MainWindowAdapter::applyLoadedSettings()
{
    m_p.applyWindowSettings();
    m_p.core().restoreShownVariables();
}
void MainWindowAdapter::DisableMenuItems() { m_p.window().DisableMenuItems(); }
void MainWindowAdapter::sizeNoteBox() { m_p.window().sizeNoteBox(); }
QString MainWindowAdapter::caption() const { return m_p.window().windowTitle(); }

void MainWindowAdapter::hideCoordinates()
{
    // The coordinates are the plot overlay's, painted with it.
    if (GraphInteractionWiring *g = m_p.graphInteraction()) {
        g->mouse().overlay().lblcoordinates.visible = false;
        // Clearing the flag does not touch the screen; the old coordinates stay visible until the
        // plot is painted again.
        m_p.plot().update();
    }
}

void MainWindowAdapter::showMainWindow()
{
    // Shown first and laid out afterwards, because Qt may settle a window's size only on its first
    // show.
    MainWindow &w = m_p.window();
    w.show();
    w.LayoutMainWindow();
}

void MainWindowAdapter::setPlotEnabled(bool on) { m_p.plot().setEnabled(on); }
// Qt ignores setFocus on a disabled widget, so setPlotEnabled(true) has to come before this for
// the plot to receive the keys.
void MainWindowAdapter::focusPlot() { m_p.plot().setFocus(Qt::OtherFocusReason); }
void MainWindowAdapter::unloadLoginWindow() { m_p.forms().unloadForm(form::Login); }

} // namespace kv
