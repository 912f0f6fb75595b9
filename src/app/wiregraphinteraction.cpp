/*
 * Joins the plot widget, the note box and the note menu items to the objects that handle mouse,
 * keys, notes and sample picking. Those objects know nothing of the windows: they ask small host
 * classes, which forward to the program at the moment of the call. Plot signals and filtered
 * events come in through GraphInteractionWiring, which passes them to a handler and then brings
 * the text widget into line with the graph's note box model. The model and the widget share the
 * box between them: the size is read from the widget before a handler runs, while text, position
 * and visibility are written to it afterwards.
 */
#include "app/graphinteractionwiring.h"
#include "link/menuitems.h"
#include "link/formnames.h"

#include "link/audittrail.h"
#include "graph/graphnotes.h"
#include "graph/livegraph.h"
#include "logging/logfiles.h"
#include "mainwindow/mainwindow.h"
#include "graph/interaction/plotoverlay.h"
#include "graph/plotwidget.h"
#include "app/program.h"
#include "app/mainwindowadapter.h"
#include "link/settingsio.h"
#include "graph/variableselection.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <cmath>

namespace kv {

namespace {

// The note box shows line breaks as the widget does; the store and the log keep CR LF.
QString toStoredText(QString text)
{
    // The order of the three replacements matters. Every kind of break is first folded to LF and
    // only then widened, so "a\r\nb\nc" ends as "a\r\nb\r\nc"; widening straight away would turn
    // the existing CR LF into CR CR LF.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

// Undoes toStoredText for display. pushNoteBox compares the result with the widget's plain text,
// which uses LF, so unconverted breaks would look like a change on each push.
QString toShownText(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

} // namespace

// Answers the mouse handler's questions from the live program. It keeps no copies, so a file
// opened or a menu item disabled between two clicks is seen at the next call.
class GraphInteractionWiring::MouseHost : public InteractionHost {
public:
    explicit MouseHost(Program &p) : m_p(p) {}

    double labelTextWidth(const QString &text) const override
    {
        // The result is in plot units, 100 across the full width: a 50 pixel label on a 500 pixel
        // plot gives 10. A plot without width gives 0 instead of a division by zero.
        const double w = m_p.plot().width();
        const QFontMetricsF fm(coordinatesFont());
        return w > 0 ? fm.boundingRect(QRectF(), 0, text).width() * 100.0 / w : 0;
    }
    double labelTextHeight(const QString &text) const override
    {
        // The vertical scale has 105 units over the full height, so 21 pixels on a 420 pixel plot
        // give 5.25. Empty text is measured as "X" to keep the height of one line.
        const double h = m_p.plot().height();
        const QFontMetricsF fm(coordinatesFont());
        return h > 0 ? fm.boundingRect(QRectF(), 0, text.isEmpty() ? QStringLiteral("X") : text).height() * 105.0 / h : 0;
    }
    bool fahrenheitChecked() const override { return m_p.window().fahrenheitChecked(); }
    bool deleteNoteEnabled() const override { return m_p.window().isItemEnabled(menu::cmdDelNote); }
    bool propertiesEnabled() const override { return m_p.window().isItemEnabled(menu::cmdproperties); }
    // This is the button state at the time of the call, not the button that came with the plot
    // signal being handled.
    bool rightButtonDown() const override { return QGuiApplication::mouseButtons() & Qt::RightButton; }
    void showGraphProperties() override { m_p.window().ShowGraphProperties(); }
    void hideInfoPanel() override { m_p.window().lblInfo()->hide(); }
    void setDefaultCursor() override { m_p.plot().unsetCursor(); }
    void overlayChanged() override { m_p.plot().update(); }

    bool fileOpen() const override { return m_p.core().files().FileOpen; }
    int filePVCount() const override { return m_p.core().files().FilePVCount; }
    QString recordValue(int i) const override
    {
        // The range is tested while the index is still signed; a negative index cast to size_t
        // first would become a huge one. Outside the slots the answer is an empty string.
        return i >= 0 && i < PollSlots ? m_p.core().files().RecordValues[static_cast<size_t>(i)].toString() : QString();
    }
    double dataStartTime() const override { return m_p.mainState().DataStartTime; }
    double fileSpanHours() const override { return m_p.core().files().FileSpanHours; }
    int currentFileLength() const override { return static_cast<int>(m_p.core().files().CurrentFile.size()); }
    double filex() const override { return m_p.core().files().Filex; }
    void setFilex(double x) override { m_p.core().files().Filex = x; }
    double getTimeString() override { return m_p.core().logs().Get_TimeString(); }
    int fileScrollValue() const override { return m_p.window().hsbfile()->value(); }
    int fileScrollLargeChange() const override { return m_p.window().hsbfile()->pageStep(); }
    int fileScrollMax() const override { return m_p.window().hsbfile()->maximum(); }
    void setFileScroll(int max, int value) override
    {
        QScrollBar *bar = m_p.window().hsbfile();
        // The maximum goes first because the bar holds its value within its range: with an old
        // maximum of 100, a value of 250 set first would be cut to 100.
        bar->setMaximum(max);
        bar->show();
        bar->setValue(value);
    }
    void doForm1Strings() override { m_p.window().DoForm1Strings(); }

private:
    Program &m_p;
};

// Serves the note handler. It needs the wiring as well as the program, as the note log and the
// push to the text widget belong to the wiring.
class GraphInteractionWiring::NotesHost : public NoteHost {
public:
    NotesHost(Program &p, GraphInteractionWiring &w) : m_p(p), m_w(w) {}
    bool fileOpen() const override { return m_p.core().files().FileOpen; }
    bool fileLogging() const override { return m_p.core().files().filelog; }
    QString logFileName() const override { return m_p.core().files().FileName; }
    void InsertNoteInFile(const QString &text, double time, const QString &fileName) override
    {
        m_w.noteLog().InsertNoteInFile(text, time, fileName);
    }
    // A note deleted from the graph stays in the log file being written: its line is part of
    // the record.
    void DeleteNoteFromFile(double, const QString &) override {}
    QString GetLogLabel() override
    {
        QString label;
        m_p.core().logs().GetLogLabel(label);
        return label;
    }
    void popUpNoteMenu() override
    {
        // popup returns at once, so the handler that asked for the menu is not held while it is
        // open. The chosen item arrives later through its action's triggered signal.
        if (QMenu *menu = m_p.window().menu(menu::mnuNote))
            menu->popup(QCursor::pos());
    }
    void noteBoxChanged() override { m_w.pushNoteBox(); }

private:
    Program &m_p;
    GraphInteractionWiring &m_w;
};

// Carries out what the plot keys ask for, by passing each request to the window, the graph, the
// variable selection or the forms.
class GraphInteractionWiring::KeysHost : public PlotKeyHost {
public:
    explicit KeysHost(Program &p) : m_p(p) {}
    void DrawLiveGraph() override { m_p.core().graph().DrawLiveGraph(); }
    void ToggleCommandLineWindow() override { m_p.window().ToggleCommandLineWindow(); }
    bool commandLineVisible() const override
    {
        // A command line window for which the forms give no widget counts as not visible.
        const QWidget *w = m_p.forms().form(form::CommandLine);
        return w && w->isVisible();
    }
    void moveMainWindowTopLeft() override
    {
        MainWindow &w = m_p.window();
        if (!w.isMaximized() && !w.isFullScreen())
            w.move(0, 0);
    }
    void mnuPV_Click(int index) override
    {
        m_p.core().selection().mnuPV_Click(index);
    }
    void SelectAllVariables() override
    {
        m_p.core().selection().SelectAllVariables();
    }
    void StartZoom() override { m_p.core().selection().StartZoom(); }
    void ZoomOut() override { m_p.core().selection().ZoomOut(); }
    void ToggleReadOnlyMode() override { m_p.window().readOnly().ToggleReadOnlyMode(); }
    void setBusy(bool busy) override { m_p.window().setBusyCursor(busy); }
    void ShowAdvancedSettings() override { m_p.window().ShowAdvancedSettings(); }
    QString DeleteAllSettings() override { return m_p.core().settingsIO().DeleteAllSettings(); }
    void endProgramNow() override { m_p.terminateNow(); }
    void ToggleQuickView() override { m_p.window().QuickView(); }
    void setDefaultCursor() override { m_p.plot().unsetCursor(); }
    void showLoginWindow() override { m_p.forms().showForm(form::Login); }
    void redrawTimeLabelChanged() override { m_p.plot().update(); }

private:
    Program &m_p;
};

// Lets the sample picker redraw whichever view is in use. The mouse handler is fetched through the
// wiring at call time, since this view is created before that handler is ready for use.
class GraphInteractionWiring::PickView : public SampleSetView {
public:
    PickView(Program &p, GraphInteractionWiring &w) : m_p(p), m_w(w) {}
    bool fileOpen() const override { return m_p.core().files().FileOpen; }
    void ScrollFileView() override { m_p.adapter().ScrollFileView(); }
    void ScrollLiveView() override { m_p.core().graph().ScrollLiveView(); }
    void hideSampleSetMarks() override { m_w.mouse().hideSampleSetMarks(); }

private:
    Program &m_p;
    GraphInteractionWiring &m_w;
};

// Members are built in the order the class declares them, not in the order of this list. The host
// pointers are dereferenced here, so they must be declared ahead of m_mouse, m_notes, m_keys and
// m_picker; keep that in mind when moving a member.
GraphInteractionWiring::GraphInteractionWiring(Program &p)
    : m_p(p), m_mouseHost(std::make_unique<MouseHost>(p)), m_notesHost(std::make_unique<NotesHost>(p, *this)),
      m_keysHost(std::make_unique<KeysHost>(p)), m_pickView(std::make_unique<PickView>(p, *this)),
      m_mouse(p.state(), p.core().userSession(), p.services().clock, p.core().graph(), p.core().selection(), *m_mouseHost),
      m_noteLog(p.core().logs(), p.core().files(), p.services()),
      m_notes(p.state().scale, p.services().clock, p.services().dialogs, p.core().audit(), p.core().graph(), m_mouse, *m_notesHost),
      m_keys(p.state().user, p.services().dialogs, p.services().pump, p.core().graph(), p.core().selection(), *m_keysHost),
      m_picker(p.services().dialogs, p.services().pump, m_mouse, m_keys, *m_pickView)
{
    m_noteLog.setBusyHook([this](bool busy) { m_p.window().setBusyCursor(busy); });

    PlotWidget *plot = &p.plot();
    // The overlay is read from the mouse handler at each paint, so a change to it needs only a
    // plot update, which MouseHost::overlayChanged asks for.
    plot->setOverlayPainter([this](QPainter &painter, const PlotWidget &w) { paintPlotOverlay(painter, w, m_mouse.overlay()); });
    plot->installEventFilter(this);
    // A press can move, fill or hide the note box. The size is therefore taken from the widget
    // before the handler works with it, and the outcome is shown straight after.
    connect(plot, &PlotWidget::plotPressed, this, [this](int b, int s, double x, double y) {
        pullNoteBoxSize();
        m_mouse.ClickPlot(b, s, x, y);
        pushNoteBox();
    });
    connect(plot, &PlotWidget::plotMoved, this, [this](int b, int s, double x, double y) { m_mouse.TrackPlot(b, s, x, y); });
    connect(plot, &PlotWidget::plotReleased, this, [this](int b, int s, double x, double y) {
        m_mouse.ReleasePlot(b, s, x, y);
    });
    connect(plot, &PlotWidget::plotDoubleClicked, this, [this] { m_mouse.PlotDoubleClicked(); });
    connect(plot, &PlotWidget::markerHovered, this, [this](int index) { refreshNoteBox(index); });
    connect(plot, &PlotWidget::markerClicked, this, [this](int index) { m_notes.ShowNoteMenu(index); });

    QTextEdit *box = p.window().rtbNote();
    box->setStyleSheet(QStringLiteral("QTextEdit { background-color: #FFFFC0; }"));
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    box->installEventFilter(this);
    // The viewport is a widget of its own inside the text edit: mouse events such as the double
    // click go there, while keys and focus changes go to the box. Both need the filter.
    box->viewport()->installEventFilter(this);
    // Typing is copied to the model in stored form. Text that pushNoteBox puts into the widget
    // raises the same signal, and m_pushing keeps it from being written back as if it had been
    // typed.
    connect(box, &QTextEdit::textChanged, this, [this, box] {
        if (!m_pushing)
            m_notes.setBoxText(toStoredText(box->toPlainText()));
    });

    MainWindow &w = p.window();
    if (QAction *a = w.action(menu::cmdDelNote))
        connect(a, &QAction::triggered, this, [this] { m_notes.DeleteNote(); });
    if (QAction *a = w.action(menu::cmdDelAll))
        connect(a, &QAction::triggered, this, [this] { m_notes.DeleteAllNotes(); });
    // "Add Note" does nothing: notes are placed with Shift and the right button.
}

GraphInteractionWiring::~GraphInteractionWiring()
{
    // The painter's lambda holds this object, so a paint after this point would call into a
    // destroyed one. The plot must still exist here. The event filter needs no such step, as Qt
    // drops it with the object.
    m_p.plot().setOverlayPainter(nullptr);
}

// Converts the widget's pixels to the model's units, 100 across and 105 down: on an 800 by 420
// plot, a box of 200 by 84 pixels becomes 25 by 21. A model of size 0 by 0 is left alone, because
// pushNoteBox takes that size as a reason to hide the box and filling it in would make the box
// appear.
void GraphInteractionWiring::pullNoteBoxSize()
{
    const QTextEdit *box = m_p.window().rtbNote();
    const PlotWidget &plot = m_p.plot();
    NoteBox &model = m_p.core().graph().notes().rtbNote;
    if (plot.width() <= 0 || plot.height() <= 0 || (model.Width == 0 && model.Height == 0))
        return;
    model.Width = box->width() * 100.0 / plot.width();
    model.Height = box->height() * 105.0 / plot.height();
}

// Copies text, position and visibility from the model to the widget. The size is not copied this
// way; it travels only from the widget, through pullNoteBoxSize.
void GraphInteractionWiring::pushNoteBox()
{
    QTextEdit *box = m_p.window().rtbNote();
    const NoteBox &model = m_p.core().graph().notes().rtbNote;
    m_pushing = true;
    const QString shown = toShownText(model.text);
    // Setting the text again would send the cursor to the start and clear the undo history, so it
    // is done only when the text differs.
    if (box->toPlainText() != shown)
        box->setPlainText(shown);
    const QPointF at = m_p.plot().toPixels(model.Left, model.Top);
    box->move(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
    // Hidden while the model has no size (a note added by the cycle must not flash).
    const bool show = model.visible && !(model.Width == 0 && model.Height == 0);
    if (show != box->isVisible()) {
        setNoteBoxVisible(show);
        if (show)
            box->raise();
    }
    m_pushing = false;
    m_p.plot().update();
}

// Runs from the plot's paint event, so it must not ask for a plot update as pushNoteBox does: each
// paint would then call for the next. For the same reason it touches the widget only when its
// position or visibility differs from the model's.
void GraphInteractionWiring::placeNoteBox()
{
    QTextEdit *box = m_p.window().rtbNote();
    const NoteBox &model = m_p.core().graph().notes().rtbNote;
    const QPointF at = m_p.plot().toPixels(model.Left, model.Top);
    const QPoint target(static_cast<int>(std::lround(at.x())), static_cast<int>(std::lround(at.y())));
    if (box->pos() != target)
        box->move(target);
    const bool show = model.visible && !(model.Width == 0 && model.Height == 0);
    if (show != box->isVisible())
        setNoteBoxVisible(show);
}

void GraphInteractionWiring::setNoteBoxVisible(bool shown)
{
    QTextEdit *box = m_p.window().rtbNote();
    // A hidden box never keeps the keyboard: the plot's keys and the menus' shortcuts go on working.
    const bool hadKeyboard = !shown && box->hasFocus();
    // The focus has to be read before this call, since hiding the box takes the focus from it and
    // the test would then fail every time.
    box->setVisible(shown);
    if (hadKeyboard)
        m_p.plot().setFocus(Qt::OtherFocusReason);
}

// Runs when the pointer's marker changes, with the same pull, handle and push order as a press.
void GraphInteractionWiring::refreshNoteBox(int index)
{
    pullNoteBoxSize();
    m_notes.ShowNoteBox(index);
    pushNoteBox();
}

// Takes the same steps as a plotPressed signal, for a caller that supplies the button and position
// itself.
void GraphInteractionWiring::ClickPlot(int button, int shift, double x, double y)
{
    pullNoteBoxSize();
    m_mouse.ClickPlot(button, shift, x, y);
    pushNoteBox();
}

// Writes the model directly, without the note handler. Being marked visible is not enough: a model
// whose size is still 0 by 0 stays hidden after the push.
void GraphInteractionWiring::setNoteText(const QString &text)
{
    NoteBox &model = m_p.core().graph().notes().rtbNote;
    model.text = text;
    model.visible = true;
    pushNoteBox();
}

void GraphInteractionWiring::SaveNoteText()
{
    m_notes.SaveNoteText();
    pushNoteBox();
}

void GraphInteractionWiring::Add_Note(const QString &text)
{
    m_notes.Add_Note(text);
    pushNoteBox();
}

// Handles a key in two parts: the key-down code at once, the character later as queued work. It
// returns false on every path, so the plot widget receives the key as well.
bool GraphInteractionWiring::plotKey(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    m_keys.PlotKeyDown(KeyDownCode(event->key()), PlotWidget::shiftCode(event->modifiers()));

    // The three special keys get fixed control codes, whatever text the event carries: Ctrl+R
    // gives 18, R being the 18th letter. Other keys use the first character of their text, so "a"
    // gives 97, and a key without text, such as an arrow, stays 0 and ends here.
    int ascii = 0;
    if (ctrl && event->key() == Qt::Key_Backspace)
        ascii = 127;
    else if (ctrl && event->key() == Qt::Key_R)
        ascii = 18;
    else if (event->key() == Qt::Key_Escape)
        ascii = 27;
    else if (!event->text().isEmpty())
        ascii = event->text().at(0).unicode();
    if (ascii == 0)
        return false;
    // Not inside the key event: several keys redraw, poll or open windows and message boxes.
    EventPump::personGives(this, [this, ascii] { m_keys.HandlePlotKey(ascii); }, {.waitsItsTurn = true});
    return false;
}

// Returning true keeps the event from the text widget; returning false lets the widget handle it
// too.
bool GraphInteractionWiring::noteBoxEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        m_notes.NoteGotFocus();
        return false;
    case QEvent::FocusOut: {
        // A press on the plot hides the box itself, after dropping a marker left without text.
        const auto *focus = static_cast<QFocusEvent *>(event);
        // Both conditions are needed: leaving the box by Tab, or by a click on some other widget,
        // still goes on to NoteLostFocus.
        if (focus->reason() == Qt::MouseFocusReason && QApplication::focusWidget() == &m_p.plot())
            return false;
        m_notes.NoteLostFocus();
        return false;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        const int code = KeyDownCode(key->key());
        // The handler does not say whether it used the key, so a copy of the text is taken to find
        // out. A changed text means it did, and the widget must not apply the key again.
        const QString before = m_p.core().graph().notes().rtbNote.text;
        m_notes.NoteKeyDown(code);
        if (m_p.core().graph().notes().rtbNote.text != before)
            return true; // the label took the box's text
        // Keys without text, such as the arrows, pass freely; only those that carry text depend on
        // the handler's permission.
        if (!key->text().isEmpty() && !m_notes.NoteKeyPressAllowed())
            return true;
        return false;
    }
    // Consumed, as the text widget would otherwise select the word under the pointer.
    case QEvent::MouseButtonDblClick:
        SaveNoteText();
        return true;
    default:
        return false;
    }
}

bool GraphInteractionWiring::eventFilter(QObject *watched, QEvent *event)
{
    QTextEdit *box = m_p.window().rtbNote();
    if (watched == box || watched == box->viewport())
        return noteBoxEvent(event);
    if (watched == &m_p.plot()) {
        if (event->type() == QEvent::KeyPress)
            return plotKey(static_cast<QKeyEvent *>(event));
        // The drawing moves the box with its marker; the widget follows before the plot paints.
        if (event->type() == QEvent::Paint)
            placeNoteBox();
    }
    return QObject::eventFilter(watched, event);
}

// The constructor reaches for the window, the plot and the core at once, so all three must exist
// before this is called.
void Program::registerGraphInteractionForms()
{
    m_graphInteraction = std::make_shared<GraphInteractionWiring>(*this);
}

} // namespace kv
