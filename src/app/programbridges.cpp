/*
 * Turns calls made through narrow interfaces into calls on the one Program the bridges were built
 * with. Parts are looked up through Program at each call, so an answer reflects the state of that
 * moment and nothing is cached here. Window, plot, start-up, shutdown and command line are
 * dereferenced without a test, so calls that need them may come only once Program has made them.
 * Graph interaction, loaded forms and the file-drawing callbacks can be absent; those calls test
 * first and then do nothing or give a neutral answer.
 */
#include "app/programbridges.h"
#include "link/formnames.h"

#include "acquisition/acquisitionloop.h"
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

#include <QLabel>
#include <QScrollBar>
#include <QTextEdit>
#include <algorithm>

namespace kv {

namespace {
// The ampersand makes V the item's keyboard mnemonic in Qt; it is not shown as a character.
const QString AllVariablesCaption = QStringLiteral("All &Variables");
}

// ---- GraphHost -------------------------------------------------------------------------------

bool GraphHostBridge::fileOpen() const { return m_p.files().FileOpen; }
bool GraphHostBridge::fileLogging() const { return m_p.files().filelog; }
int GraphHostBridge::filePVCount() const { return m_p.files().FilePVCount; }
double GraphHostBridge::fileSpanHours() const { return m_p.files().FileSpanHours; }
void GraphHostBridge::setFileBarVisible(bool visible) { m_p.window().hsbfile()->setVisible(visible); }

void GraphHostBridge::closeLogFile() { m_p.logs().CloseLogFile(); }

void GraphHostBridge::layoutMainWindow() { m_p.window().LayoutMainWindow(); }
void GraphHostBridge::doForm1Strings() { m_p.window().DoForm1Strings(); }
// Queued, unlike LogWindowBridge::runPollingCycle: the graph may be calling from inside a widget
// handler, where a cycle must not run. The caller gets control back before the cycle has happened.
void GraphHostBridge::runPollingCycle() { m_p.queuePollingCycle(); }
void GraphHostBridge::setBusy(bool busy) { m_p.window().setBusyCursor(busy); }
// The graph has already changed its own bar model; this only brings the widget into step with it.
void GraphHostBridge::liveBarChanged() { m_p.syncLiveBar(); }

// Resets the menu alone: the caption returns to its starting text and slots 0 to PollSlots - 1
// lose their ticks. No graph or file state is changed here.
void GraphHostBridge::allVariablesHidden()
{
    MainWindow &w = m_p.window();
    w.setAllVariablesCaption(AllVariablesCaption);
    for (int k = 0; k < PollSlots; ++k)
        w.setVariableChecked(k, false);
}

void GraphHostBridge::plotChanged() { m_p.plot().update(); }

// The marks belong to the mouse part of the graph interaction, which is null until it is wired;
// before that there is nothing to hide.
void GraphHostBridge::hideSampleSetMarks()
{
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->mouse().hideSampleSetMarks();
}

void GraphHostBridge::showNoteBox(int index)
{
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->refreshNoteBox(index);
}

// ---- LogWindow -------------------------------------------------------------------------------

void LogWindowBridge::setFileMenu(bool openEnabled, bool saveEnabled, bool closeEnabled)
{
    m_p.window().setFileMenu(openEnabled, saveEnabled, closeEnabled);
}

void LogWindowBridge::setCaption(const QString &caption) { m_p.window().setWindowTitle(caption); }

QString LogWindowBridge::sessionName() const { return m_p.mainState().SessionName; }
void LogWindowBridge::setBusy(bool busy) { m_p.window().setBusyCursor(busy); }

void LogWindowBridge::setLogIcon(LogIcon icon)
{
    // The two flags can never both be true: Logging gives (true, false), PathLost gives (false,
    // true), and any other value gives (false, false), which turns both icons off.
    m_p.window().setLogIcons(icon == LogIcon::Logging, icon == LogIcon::PathLost);
}

bool LogWindowBridge::fahrenheitChecked() const { return m_p.window().fahrenheitChecked(); }
// Runs the cycle inside this call, so the caller continues only after it has finished.
void LogWindowBridge::runPollingCycle() { m_p.runPollingCycle(); }
void LogWindowBridge::LayoutMainWindow() { m_p.window().LayoutMainWindow(); }
void LogWindowBridge::setLiveScrollBarVisible(bool visible) { m_p.window().setLiveScrollBarVisible(visible); }

void LogWindowBridge::setFileScrollBar(bool visible, int max, int largeChange, int smallChange)
{
    m_p.window().setFileScrollBar(visible, max, largeChange, smallChange);
}

int LogWindowBridge::fileScrollValue() const { return m_p.window().hsbfile()->value(); }
// A Qt scroll bar clamps the value to its range, so the range has to be set first: with a maximum
// of 100, a value of 150 ends as 100. Signals are not blocked here, so a changed value is
// announced like a move by hand.
void LogWindowBridge::setFileScrollValue(int value) { m_p.window().hsbfile()->setValue(value); }
void LogWindowBridge::setAllVariablesCaption(const QString &caption) { m_p.window().setAllVariablesCaption(caption); }
void LogWindowBridge::setVariableChecked(int slot, bool checked) { m_p.window().setVariableChecked(slot, checked); }
void LogWindowBridge::LoadPollList() { m_p.polls().LoadPollList(); }

// Makes a window that is not modal behave like a question: events keep running while the caller
// waits. Nothing is returned, and if the form cannot be shown the caller goes on at once with no
// choice made.
void LogWindowBridge::chooseFileColumns()
{
    const QString name = form::OpenLog;
    if (!m_p.forms().showForm(name))
        return;
    // Returns once the operator closed the window (OK or its close box).
    m_p.services().pump.waitUntil([this, name] {
        // Looked up again at each check, because the form may be unloaded during the wait and a
        // kept pointer would then dangle. The limit passed below is 365 × 86400 = 31,536,000, a
        // year in seconds, so in practice it is the operator who ends the wait.
        QWidget *w = m_p.forms().form(name);
        return !w || !w->isVisible();
    }, 365.0 * 86400.0);
    // A form that is only hidden also ends the wait, so it is unloaded here rather than left
    // loaded out of sight.
    m_p.forms().unloadForm(name);
}

void LogWindowBridge::showHmiConversion() { m_p.forms().showForm(form::OpenHmiFile); }

// ---- FileGraph -------------------------------------------------------------------------------

void FileGraphBridge::fileViewOpened(const FileViewInfo &info) { m_p.mainState().DataStartTime = info.start; }
void FileGraphBridge::fileViewChanged(bool open) { m_p.graph().AllShown = open; }

// An empty std::function throws when called, hence the test before drawFile.
// PeersBridge::ScrollFileView comes through here too, so both callers get the same drawing.
void FileGraphBridge::ScrollFileView()
{
    if (drawFile)
        drawFile();
    else
        m_p.graph().DrawGrid();
}
void FileGraphBridge::DrawGrid() { m_p.graph().DrawGrid(); }

// The notes leave the model first; update() then queues a repaint, which no longer finds them.
void FileGraphBridge::clearNotes()
{
    m_p.graph().notes().clearAll();
    m_p.plot().update();
}

// The note box exists twice, as a flag in the graph's notes and as a widget in the window. Both
// are changed together, or the model would still call a hidden box visible.
void FileGraphBridge::hideNoteBox()
{
    m_p.graph().notes().rtbNote.visible = false;
    m_p.window().rtbNote()->hide();
}

void FileGraphBridge::clearFileEndFlag() { m_p.graph().TraceAtRightEdge = false; }

// ---- VariableMenuHost ------------------------------------------------------------------------

bool VariableMenuBridge::variableChecked(int slot) const { return m_p.window().isItemChecked(pollItemName(slot)); }
void VariableMenuBridge::setVariableChecked(int slot, bool checked) { m_p.window().setVariableChecked(slot, checked); }
void VariableMenuBridge::setAllVariablesCaption(const QString &caption) { m_p.window().setAllVariablesCaption(caption); }
// Menu items are found by name at run time, so this string must stay the same as the one in
// setSamplesChecked.
bool VariableMenuBridge::samplesChecked() const { return m_p.window().isItemChecked(QStringLiteral("cmdSamples")); }
void VariableMenuBridge::setSamplesChecked(bool checked) { m_p.window().setItemChecked(QStringLiteral("cmdSamples"), checked); }
bool VariableMenuBridge::propertiesEnabled() const { return m_p.window().isItemEnabled(QStringLiteral("cmdproperties")); }

// unsetCursor() gives the plot its parent's cursor again instead of forcing an arrow.
void VariableMenuBridge::setCrosshairCursor(bool on)
{
    if (on)
        m_p.plot().setCursor(Qt::CrossCursor);
    else
        m_p.plot().unsetCursor();
}

// A slot outside 0 to PollSlots - 1 is ignored. The test has to come before the cast, since -1 as
// size_t would become a huge index.
void VariableMenuBridge::setFileVariable(int slot, bool shown)
{
    if (slot >= 0 && slot < PollSlots)
        m_p.files().FileVar[static_cast<size_t>(slot)] = shown;
}

void VariableMenuBridge::reopenFile()
{
    // Read again from its name: with a file on view no column choice is asked.
    const QString name = m_p.files().FileName;
    if (!m_p.files().FileOpen || name.isEmpty())
        return;
    // The name passed is a copy taken beforehand, so OpenFile may change FileName without altering
    // its own argument.
    m_p.logs().OpenFile(name);
}

void VariableMenuBridge::moveLiveBarToMax()
{
    // The model first and the widget after it without its signal: the redraw that follows
    // places the window, as the change handler would.
    LiveScrollBar &bar = m_p.graph().liveBar();
    bar.Value = bar.Max;
    m_p.syncLiveBar();
}

double VariableMenuBridge::savedTimeLine() const { return m_p.mainState().SavedTimeLine; }

// ---- AcquisitionView -------------------------------------------------------------------------

bool AcquisitionViewBridge::IsFormLoaded(const QString &name) const { return m_p.forms().IsFormLoaded(name); }
// Reads a Qt property by name, so the form's class need not be known here. The result is 0 when
// the form is not loaded and also when the property is missing, so 0 does not tell these cases
// apart.
int AcquisitionViewBridge::Cur_Seg() const
{
    const QWidget *w = m_p.forms().form(form::Program);
    return w ? w->property("Cur_Seg").toInt() : 0;
}
// False when the form is not loaded or has no such property, so the polling loop need not ask
// first whether it is open.
bool AcquisitionViewBridge::BackDoorIsTalking() const
{
    const QWidget *w = m_p.forms().form(form::Backdoor);
    return w && w->property("BackDoorIsTalking").toBool();
}
// Called by name through Qt's meta-object, so the form must offer Get_Mode as a slot or invokable
// method; the compiler cannot check the name. The direct connection makes it run before this call
// returns.
void AcquisitionViewBridge::Get_Mode()
{
    if (QWidget *w = m_p.forms().form(form::ConfTK))
        QMetaObject::invokeMethod(w, "Get_Mode", Qt::DirectConnection);
}
bool AcquisitionViewBridge::imgONVisible() const { return m_p.window().isItemVisible(QStringLiteral("imgON")); }
bool AcquisitionViewBridge::imgOFFVisible() const { return m_p.window().isItemVisible(QStringLiteral("imgOFF")); }
void AcquisitionViewBridge::setRunIcons(bool running, bool standby) { m_p.window().setRunIcons(running, standby); }

// Hiding always takes effect, showing only while imgBrokeLog is off: with that icon visible, a
// call with true still leaves imgLOG hidden.
void AcquisitionViewBridge::setLogIconVisible(bool on)
{
    MainWindow &w = m_p.window();
    // The broken-log icon stands in its place while the log's folder is lost.
    w.setItemVisible(QStringLiteral("imgLOG"), on && !w.isItemVisible(QStringLiteral("imgBrokeLog")));
}

void AcquisitionViewBridge::setStopwatchVisible(bool on) { m_p.window().setItemVisible(QStringLiteral("imgStopwatch"), on); }
void AcquisitionViewBridge::setAlarmIconVisible(bool on) { m_p.window().setItemVisible(QStringLiteral("imgAlarm"), on); }
void AcquisitionViewBridge::setLowTempVisible(bool on) { m_p.window().setItemVisible(QStringLiteral("shpLT"), on); }
void AcquisitionViewBridge::setReadOnlyIconVisible(bool on) { m_p.window().setItemVisible(QStringLiteral("imgRO"), on); }
bool AcquisitionViewBridge::alarmTimerOn() const { return m_p.window().timers().tmrAlarm().isActive(); }

// Starting a running QTimer begins its interval anew, so repeated calls with true could put off
// the timeout for ever. For that reason a timer already active is left alone.
void AcquisitionViewBridge::setAlarmTimer(bool on)
{
    QTimer &t = m_p.window().timers().tmrAlarm();
    if (on && !t.isActive())
        t.start();
    else if (!on)
        t.stop();
}

void AcquisitionViewBridge::setLiveScrollBarVisible(bool visible) { m_p.window().setLiveScrollBarVisible(visible); }
void AcquisitionViewBridge::LayoutMainWindow() { m_p.window().LayoutMainWindow(); }
void AcquisitionViewBridge::UpdateAutoReadOnly() { m_p.window().UpdateAutoReadOnly(); }
void AcquisitionViewBridge::showScheduleWindow() { m_p.forms().showForm(form::Schedule); }
void AcquisitionViewBridge::showAlarmWindow() { m_p.forms().showForm(form::Alarm); }
bool AcquisitionViewBridge::ZoomPending() const { return m_p.selection().ZoomPending; }
// Asks the same FileGraphBridge object that ScrollFileView draws through. With no callback plugged
// in the answer is false, without calling the empty function.
bool AcquisitionViewBridge::FileDrawing() const
{
    const FileGraphBridge &fg = m_p.bridges().fileGraph;
    return fg.drawing && fg.drawing();
}
void AcquisitionViewBridge::setCrosshairCursor() { m_p.plot().setCursor(Qt::CrossCursor); }
void AcquisitionViewBridge::clearCommandLineList() { m_p.commandLine().clearList(); }

// Turns Qt's button and modifiers into the integer codes the graph interaction works with; x and y
// pass unchanged. A click before the interaction is wired is dropped, not kept.
void AcquisitionViewBridge::ClickPlot(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, float x, float y)
{
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->ClickPlot(PlotWidget::buttonCode(button), PlotWidget::shiftCode(modifiers), x, y);
}

void AcquisitionViewBridge::setNoteText(const QString &text)
{
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->setNoteText(text);
}

void AcquisitionViewBridge::SaveNoteText()
{
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->SaveNoteText();
}

void AcquisitionViewBridge::Add_Note(const QString &text)
{
    if (GraphInteractionWiring *g = m_p.graphInteraction())
        g->Add_Note(text);
}

// ---- UnitIdentityView ------------------------------------------------------------------------

bool IdentityViewBridge::AutoDryPoll() const { return m_p.startUp().AutoDryPoll; }
void IdentityViewBridge::setProgramMenuEnabled(bool on) { m_p.window().setItemEnabled(QStringLiteral("cmdProgram"), on); }
// The overload without a level: it applies the rights of whoever is logged in at this moment.
void IdentityViewBridge::ApplyUserRights() { m_p.applyUserRights(); }

// ---- MainWindowPeers -------------------------------------------------------------------------

void PeersBridge::MainTimer() { m_p.runPollingCycle(); }
void PeersBridge::PollSetPointTable() { m_p.loop().setPointPoll().PollSetPointTable(); }
void PeersBridge::ReadControlMode() { m_p.identifier().ReadControlMode(); }
// Goes through the file bridge rather than straight to the graph, so that the plugged-in drawing
// is used when there is one.
void PeersBridge::ScrollFileView() { m_p.bridges().fileGraph.ScrollFileView(); }
void PeersBridge::ScrollLiveView() { m_p.graph().ScrollLiveView(); }
void PeersBridge::DrawLiveGraph() { m_p.graph().DrawLiveGraph(); }
void PeersBridge::RedrawForNewScale() { m_p.graph().RedrawForNewScale(); }
void PeersBridge::DrawGrid() { m_p.graph().DrawGrid(); }

// update() only queues the repaint, so the new size is already in the canvas when the plot paints.
void PeersBridge::PlotFontChanged(double points)
{
    m_p.graph().canvas().setFontSize(points);
    m_p.plot().update();
}

QString PeersBridge::SaveSettings(const QString &fileName) { return m_p.saveSettings(fileName); }
QString PeersBridge::LoadSettings(const QString &fileName) { return m_p.loadSettings(fileName); }
// True holds the close back: the right is missing, no Yes has been given, or a person's write is
// still under way, in which case Shutdown asks for the close again afterwards. False lets it go
// on.
bool PeersBridge::QueryUnload(int unloadMode) { return m_p.shutdown().QueryUnload(unloadMode); }
// Shutdown does this work once; a second call returns at once.
void PeersBridge::Unload() { m_p.shutdown().Unload(); }

// ---- StartUpWindow ---------------------------------------------------------------------------

void StartUpWindowBridge::applyLoadedSettings()
{
    // The default argument also applies the window's stored place, which is meant for settings
    // that come from the store.
    m_p.applyWindowSettings();
    m_p.restoreShownVariables();
}
void StartUpWindowBridge::DisableMenuItems() { m_p.window().DisableMenuItems(); }
void StartUpWindowBridge::sizeNoteBox() { m_p.window().sizeNoteBox(); }
QString StartUpWindowBridge::caption() const { return m_p.window().windowTitle(); }
void StartUpWindowBridge::setCaption(const QString &caption) { m_p.window().setWindowTitle(caption); }

void StartUpWindowBridge::hideCoordinates()
{
    // Found by object name among the plot's children; findChild gives null if no such label
    // exists.
    if (auto *coords = m_p.plot().findChild<QLabel *>(QStringLiteral("lblcoordinates")))
        coords->hide();
}

void StartUpWindowBridge::showMainWindow()
{
    MainWindow &w = m_p.window();
    w.show();
    // Laid out after show(), because Qt holds back resize events for a hidden widget until it is
    // shown.
    w.LayoutMainWindow();
}

// A disabled widget still paints but takes no mouse or keyboard input.
void StartUpWindowBridge::setPlotEnabled(bool on) { m_p.plot().setEnabled(on); }
void StartUpWindowBridge::unloadLoginWindow() { m_p.forms().unloadForm(form::Login); }

} // namespace kv
