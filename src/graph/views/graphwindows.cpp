/*
 * Builds the property, grid colour, axis and legend windows and ties their widgets to the models
 * that hold the rules. Input goes from a widget signal to a model method, and refresh() then
 * copies the model's state back into the widgets, so the model always decides what is shown. That
 * copy would itself set off change signals, so it runs behind signal blockers or the m_guard flag.
 * The legend has no model and paints a fixed list of rows.
 */
#include "graph/views/graphwindows.h"
#include "platform/uistyle.h"
#include "link/formnames.h"

#include "windows/formregistry.h"
#include "windows/mainwindowstate.h"
#include "graph/paintercanvas.h"
#include "windows/windowlife.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace kv {

namespace {

// Gives the bar its range and page step; the parent owns it. The ranges passed in come from the
// models, so a bar can't offer a position that its setter would clamp.
QScrollBar *makeBar(QWidget *parent, const char *name, int min, int max, int large)
{
    auto *b = new QScrollBar(Qt::Horizontal, parent);
    b->setObjectName(QLatin1String(name));
    b->setRange(min, max);
    b->setSingleStep(1);
    b->setPageStep(large);
    return b;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    b->setAutoDefault(false);
    return b;
}

QLabel *makeLabel(QWidget *parent, const QString &text, const char *name = nullptr)
{
    auto *l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

// A spin made of a scroll bar of range 0..2 resting at 1.
QScrollBar *makeSpin(QWidget *parent, const char *name)
{
    // With both steps at 1 and a resting place of 1, a single press ends at 0 or 2, which the
    // handler reads as left or right.
    QScrollBar *b = makeBar(parent, name, 0, 2, 1);
    b->setValue(1);
    b->setFixedWidth(40);
    return b;
}

// As tool windows with an owner, these stay above the window that opened them.
constexpr Qt::WindowFlags ToolWindowFlags = Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;

} // namespace

// ---- frmgraph ----

GraphPropertiesWindow::GraphPropertiesWindow(std::unique_ptr<GraphPropertiesModel> model, bool fahrenheit,
                                             MainWindowState &ms, FormRegistry &forms, QWidget *owner)
    : QWidget(owner, Qt::Dialog), m_model(std::move(model)), m_ms(ms), m_forms(forms)
{
    setObjectName(formName(form::GraphProperties));
    setWindowTitle(QStringLiteral("Graphing Display Properties"));
    // Closing only hides the window, so the object and its model remain until their owner deletes
    // them.
    setAttribute(Qt::WA_DeleteOnClose, false);

    // Indexed by the Box enum, so the names must stay in the enum's order.
    static constexpr const char *BoxNames[] = {"txtupper", "txtlower", "txtdivision", "txtrhupper", "txtrhlower"};
    for (int b = 0; b < GraphPropertiesModel::BoxCount; ++b) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(BoxNames[b]));
        m_boxes[b] = e;
        const auto box = static_cast<GraphPropertiesModel::Box>(b);
        // Qt sends returnPressed before editingFinished. An empty division box is therefore turned
        // into 0.00 here and written back by refresh(), and commitBox() then finds a number
        // instead of raising the error for bad text.
        connect(e, &QLineEdit::returnPressed, this, [this, box] {
            if (box == GraphPropertiesModel::Division) {
                m_model->setText(box, m_boxes[box]->text());
                m_model->divisionEnter();
                refresh(); // the commit that follows reads the box
            }
        });
        // Fires on Enter and on leaving the box, so both commit. The box is captured by value
        // because the lambda outlives the loop variable.
        connect(e, &QLineEdit::editingFinished, this, [this, box] { commitBox(box); });
    }
    m_sample = makeBar(this, "hsbsample", GraphPropertiesModel::SampleRange.min, GraphPropertiesModel::SampleRange.max, 10);
    m_division = makeBar(this, "hsbdivision", GraphPropertiesModel::DivisionRange.min, GraphPropertiesModel::DivisionRange.max, 5);
    m_timeline = makeBar(this, "hsbtimeline", GraphPropertiesModel::TimelineRange.min, GraphPropertiesModel::TimelineRange.max, 20);
    m_res = makeBar(this, "hsbres", GraphPropertiesModel::ResolutionRange.min, GraphPropertiesModel::ResolutionRange.max, 2);
    // The bar runs from 0 to 10 for a resolution of 0.0 to 1.0, so an arrow press moves it by 0.2.
    m_res->setSingleStep(2);
    m_hour = makeSpin(this, "hsbHour");
    m_day = makeSpin(this, "hsbDay");

    m_lblDeg = makeLabel(this, QString(), "lblDeg");
    m_sampleMin = makeLabel(this, QString(), "lblSampleMin");
    m_sampleSec = makeLabel(this, QString(), "lblSampleSec");
    m_divHours = makeLabel(this, QString(), "lblDivHours");
    m_divMin = makeLabel(this, QString(), "lblDivMin");
    m_days = makeLabel(this, QString(), "lblDays");
    m_dayUnit = makeLabel(this, QStringLiteral("d"), "lblD");
    m_hours = makeLabel(this, QString(), "lblHours");
    m_minutes = makeLabel(this, QString(), "lblMinutes");

    auto *grid = new QGridLayout(this);
    // The last widget of each grid row carries the row++, so a new widget has to go in before it
    // to stay on the same row.
    int row = 0;
    grid->addWidget(m_lblDeg, row++, 0, 1, 4);
    grid->addWidget(makeLabel(this, QStringLiteral("Upper Limit")), row, 0);
    grid->addWidget(m_boxes[GraphPropertiesModel::Upper], row, 1);
    grid->addWidget(makeLabel(this, QStringLiteral("Minor Div.")), row, 2);
    grid->addWidget(m_boxes[GraphPropertiesModel::Division], row++, 3);
    grid->addWidget(makeLabel(this, QStringLiteral("Lower Limit")), row, 0);
    grid->addWidget(m_boxes[GraphPropertiesModel::Lower], row++, 1);
    grid->addWidget(makeLabel(this, QStringLiteral("Right Y Axis: %")), row++, 0, 1, 4);
    grid->addWidget(makeLabel(this, QStringLiteral("Upper Limit")), row, 0);
    grid->addWidget(m_boxes[GraphPropertiesModel::RhUpper], row++, 1);
    grid->addWidget(makeLabel(this, QStringLiteral("LowerLimit")), row, 0);
    grid->addWidget(m_boxes[GraphPropertiesModel::RhLower], row++, 1);
    grid->addWidget(makeLabel(this, QStringLiteral("X Axis: Elapsed Time")), row++, 0, 1, 4);
    grid->addWidget(makeLabel(this, QStringLiteral("Sample Rate")), row, 0);
    grid->addWidget(m_sample, row, 1);
    grid->addWidget(m_sampleMin, row, 2);
    grid->addWidget(m_sampleSec, row++, 3);
    grid->addWidget(makeLabel(this, QStringLiteral("Time Divisions")), row, 0);
    grid->addWidget(m_division, row, 1);
    grid->addWidget(m_divHours, row, 2);
    grid->addWidget(m_divMin, row++, 3);
    grid->addWidget(makeLabel(this, QStringLiteral("Timeline")), row, 0);
    grid->addWidget(m_timeline, row, 1);
    // The hours and minutes of the time line in the columns of the rows above; its days before
    // the hours.
    auto *span = new QHBoxLayout;
    span->setSpacing(4);
    for (QWidget *w : {static_cast<QWidget *>(m_days), static_cast<QWidget *>(m_dayUnit), static_cast<QWidget *>(m_hours)})
        span->addWidget(w);
    // The stretch takes up the spare width, so the hours stay at the left when the day labels are
    // hidden.
    span->addStretch(1);
    grid->addLayout(span, row, 2);
    grid->addWidget(m_minutes, row++, 3);
    // The spins under the values they move.
    const auto spin = [this](const QString &caption, QWidget *bar) {
        auto *l = new QHBoxLayout;
        l->addWidget(makeLabel(this, caption));
        l->addWidget(bar);
        l->addStretch(1);
        return l;
    };
    grid->addLayout(spin(QStringLiteral("Hour"), m_hour), row, 2);
    grid->addLayout(spin(QStringLiteral("Day"), m_day), row++, 3);
    grid->addWidget(makeLabel(this, QStringLiteral("Graph File Resolution")), row, 0);
    grid->addWidget(makeLabel(this, QStringLiteral("min")), row, 1, Qt::AlignLeft);
    grid->addWidget(makeLabel(this, QStringLiteral("max")), row++, 1, Qt::AlignRight);
    grid->addWidget(m_res, row++, 1);
    grid->addWidget(makeLabel(this, QStringLiteral("Lowering the file resolution will facilitate a faster load.")), row++, 0, 1, 4);

    auto *buttons = new QHBoxLayout;
    QPushButton *set = makeButton(this, "cmdset", QStringLiteral("&Set"));
    QPushButton *cancel = makeButton(this, "cmdcancel", QStringLiteral("&Cancel"));
    QPushButton *colors = makeButton(this, "cmdColors", QStringLiteral("&Grid Colors"));
    QPushButton *axes = makeButton(this, "Command1", QStringLiteral("Axis Config."));
    for (QPushButton *b : {set, cancel, colors, axes})
        buttons->addWidget(b);
    grid->addLayout(buttons, row++, 0, 1, 4);
    connect(set, &QPushButton::clicked, this, &GraphPropertiesWindow::cmdset_Click);
    connect(cancel, &QPushButton::clicked, this, &GraphPropertiesWindow::cmdcancel_Click);
    connect(colors, &QPushButton::clicked, this, &GraphPropertiesWindow::cmdColors_Click);
    connect(axes, &QPushButton::clicked, this, &GraphPropertiesWindow::Command1_Click);

    // The bar handlers all work alike: the model clamps and derives the labels, then refresh()
    // shows them. As refresh() blocks the bars' signals, moving one bar doesn't call its handler
    // again.
    connect(m_sample, &QScrollBar::valueChanged, this, [this](int v) {
        m_model->setSample(v);
        refresh();
    });
    connect(m_division, &QScrollBar::valueChanged, this, [this](int v) {
        m_model->setDivision(v);
        refresh();
    });
    connect(m_timeline, &QScrollBar::valueChanged, this, [this](int v) {
        m_model->setTimeline(v);
        refresh();
    });
    connect(m_res, &QScrollBar::valueChanged, this, [this](int v) {
        m_model->setResolution(v);
        refresh();
    });
    // Turns the bar's position into a direction of +1 or -1. The refresh() afterwards puts the bar
    // back to 1 even when the model ignored the step; if it stayed at 2, another right press would
    // change nothing and send no signal.
    connect(m_hour, &QScrollBar::valueChanged, this, [this](int v) {
        if (v != 1)
            m_model->hourSpin(v > 1 ? 1 : -1);
        refresh();
    });
    connect(m_day, &QScrollBar::valueChanged, this, [this](int v) {
        if (v != 1)
            m_model->daySpin(v > 1 ? 1 : -1);
        refresh();
    });

    // The model is loaded once the widgets exist, because refresh() touches every box, bar and
    // label. Its signal blockers keep this first fill from running the bar handlers.
    m_model->load(fahrenheit);
    refresh();
}

GraphPropertiesWindow::~GraphPropertiesWindow() = default;

// Copies the whole model state into the widgets. It is called after each model change, so any new
// label or bar has to be added here to stay current.
void GraphPropertiesWindow::refresh()
{
    const GraphPropertiesModel &m = *m_model;
    // Text is set only where it differs, because setText() moves the cursor to the end even when
    // the text is the same.
    for (int b = 0; b < GraphPropertiesModel::BoxCount; ++b)
        if (m_boxes[b]->text() != m.text(static_cast<GraphPropertiesModel::Box>(b)))
            m_boxes[b]->setText(m.text(static_cast<GraphPropertiesModel::Box>(b)));
    const std::pair<QScrollBar *, int> bars[] = {{m_sample, m.hsbsample()},  {m_division, m.hsbdivision()},
                                                 {m_timeline, m.hsbtimeline()}, {m_res, m.hsbres()},
                                                 {m_hour, 1},                 {m_day, 1}};
    // Without the blocker, setValue() would send valueChanged, whose handler calls the model and
    // then refresh() again. The two spins are listed with a fixed 1, which brings them back to
    // rest.
    for (const auto &[bar, value] : bars) {
        const QSignalBlocker block(bar);
        bar->setValue(value);
    }
    m_lblDeg->setText(m.lblDeg);
    m_sampleMin->setText(m.sampleMinutes + QStringLiteral(" min"));
    m_sampleSec->setText(m.sampleSeconds + QStringLiteral(" sec"));
    m_divHours->setText(m.divisionHours + QStringLiteral(" h"));
    m_divMin->setText(m.divisionMinutes + QStringLiteral(" min"));
    m_days->setText(m.timelineDays);
    m_days->setVisible(m.daysVisible);
    m_dayUnit->setVisible(m.daysVisible);
    m_hours->setText(m.timelineHours + QStringLiteral(" h"));
    m_minutes->setText(m.timelineMinutes + QStringLiteral(" min"));
}

void GraphPropertiesWindow::commitBox(GraphPropertiesModel::Box b)
{
    // A refused entry opens a message box, which can take the focus from the edit and send
    // editingFinished a second time. The flag drops that nested call, so one bad entry is not
    // committed and reported twice.
    if (m_committing)
        return;
    m_committing = true;
    const WindowHandler handler(this);
    // The model judges its own copy of the text, so the box is copied in first. After the commit,
    // refresh() writes back either the tidied value or the restored one.
    m_model->setText(b, m_boxes[b]->text());
    m_model->commit(b);
    refresh();
    m_committing = false;
}

void GraphPropertiesWindow::cmdset_Click()
{
    // A refusal is told in a message box, which pumps events.
    const WindowHandler handler(this, command::cmdset);
    // A handler that tests false ends the click before the model is touched.
    if (!handler)
        return;
    // After a refusal the window stays open with the entries as they are, so the operator can
    // correct them.
    if (!m_model->set())
        return;
    // Must be set before close(), which runs closeEvent() at once; otherwise a stored change would
    // be flagged as cancelled.
    m_stored = true;
    close();
}

void GraphPropertiesWindow::cmdcancel_Click()
{
    m_ms.GraphPropsCancelled = true;
    close();
}

// Owned by this window, which opened them: kept above it, and not shut out by it while it waits.
void GraphPropertiesWindow::cmdColors_Click()
{
    // showForm() may return no window, in which case there is nothing to enable or bring forward.
    if (QWidget *w = m_forms.showForm(form::Colors, this)) {
        w->setEnabled(true);
        w->activateWindow();
    }
}

void GraphPropertiesWindow::Command1_Click()
{
    if (QWidget *w = m_forms.showForm(form::Axes, this)) {
        w->setEnabled(true);
        w->activateWindow();
    }
}

void GraphPropertiesWindow::closeEvent(QCloseEvent *e)
{
    // Closing by the title bar reaches only this place, so it counts as a cancel like the button
    // does.
    if (!m_stored)
        m_ms.GraphPropsCancelled = true;
    QWidget::closeEvent(e);
}

void GraphPropertiesWindow::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The presets change only the working copies and what is shown; the scale follows when Set is
    // pressed.
    m_model->defaults();
    refresh();
    QWidget::mouseDoubleClickEvent(e);
}

// ---- frmColors ----

namespace {
// Draws the sample grid from the model's preview lines. It keeps a reference to the model rather
// than a copy, so a repaint picks up the working colours, and update() after a change is all the
// window has to do.
class ColorPreview : public QWidget {
public:
    ColorPreview(const GridColorsModel &model, QWidget *parent) : QWidget(parent), m_model(model)
    {
        setObjectName(QStringLiteral("picPreview"));
        setMinimumSize(200, 150);
        // Auto fill paints the palette's Window colour before paintEvent(), which gives the lines
        // their white ground.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::white);
        setPalette(p);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, false);
        // x -4..104 across, y 102 at the top to -3 at the bottom.
        const double sx = width() / 108.0, sy = height() / 105.0;
        for (const GridColorsModel::Line &l : m_model.previewLines()) {
            p.setPen(QColor::fromRgb(PainterCanvas::argbOf(l.color)));
            // Shifts x by 4 and flips y, since pixels count downwards. In a widget of 216 by 210
            // pixels both scales are 2, so y 100 lands at pixel row 4, y 0 at row 204, and x 100
            // at column 208.
            p.drawLine(QPointF((l.x1 + 4) * sx, (102 - l.y1) * sy), QPointF((l.x2 + 4) * sx, (102 - l.y2) * sy));
        }
    }

private:
    const GridColorsModel &m_model;
};
} // namespace

GridColorsWindow::GridColorsWindow(GraphScale &scale, Dialogs &dialogs, QWidget *owner)
    : QWidget(owner, ToolWindowFlags), m_model(scale, dialogs)
{
    setObjectName(formName(form::Colors));
    setWindowTitle(QStringLiteral("Grid Colors"));
    // The preview refers to m_model, which the initialiser list has already built and loaded with
    // the committed colours.
    m_preview = new ColorPreview(m_model, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_preview);
    auto *buttons = new QHBoxLayout;
    const std::pair<const char *, QString> names[] = {{"cmdMajor", QStringLiteral("&Major")},
                                                      {"cmdMinor", QStringLiteral("&Minor")},
                                                      {"cmdDefault", QStringLiteral("&Default")},
                                                      {"cmdSet", QStringLiteral("&Set")},
                                                      {"Command1", QStringLiteral("&Cancel")}};
    // Filled in the order of the names table, and the connections below go by index, so a button
    // added or moved there needs its index changed here.
    std::vector<QPushButton *> b;
    for (const auto &[name, caption] : names) {
        b.push_back(makeButton(this, name, caption));
        buttons->addWidget(b.back());
    }
    layout->addLayout(buttons);
    connect(b[0], &QPushButton::clicked, this, &GridColorsWindow::cmdMajor_Click);
    connect(b[1], &QPushButton::clicked, this, &GridColorsWindow::cmdMinor_Click);
    connect(b[2], &QPushButton::clicked, this, &GridColorsWindow::cmdDefault_Click);
    connect(b[3], &QPushButton::clicked, this, &GridColorsWindow::cmdSet_Click);
    // Cancel needs no undo: the colours picked so far live in the model, and only its set() writes
    // them to the scale.
    connect(b[4], &QPushButton::clicked, this, &QWidget::close);
    adjustSize();
}

// The colour chooser pumps events: the window may be closed or the button pressed again meanwhile.
void GridColorsWindow::cmdMajor_Click()
{
    const WindowHandler handler(this, command::colour);
    // If the handler tests false, the click ends here and no colour chooser is opened.
    if (!handler)
        return;
    m_model.major();
    m_preview->update();
}

void GridColorsWindow::cmdMinor_Click()
{
    const WindowHandler handler(this, command::colour);
    if (!handler)
        return;
    m_model.minor();
    m_preview->update();
}

void GridColorsWindow::cmdDefault_Click()
{
    // Changes the working colours only, so the preview shows the defaults while the scale keeps
    // its colours until Set.
    m_model.defaults();
    m_preview->update();
}

void GridColorsWindow::cmdSet_Click()
{
    m_model.set();
    close();
}

// ---- frmAxes ----

AxesWindow::AxesWindow(std::unique_ptr<AxesModel> model, QWidget *owner)
    : QWidget(owner, ToolWindowFlags), m_model(std::move(model))
{
    setObjectName(formName(form::Axes));
    setWindowTitle(QStringLiteral("Assign Variable to Axis"));
    m_left = new QListWidget(this);
    m_left->setObjectName(QStringLiteral("List1"));
    m_right = new QListWidget(this);
    m_right->setObjectName(QStringLiteral("List2"));
    m_lblFont = makeLabel(this, QString(), "lblFontSize");
    // One bar step is half a unit of font size, so the range of 1 to 40 stands for sizes 0.5 to
    // 20.
    m_font = makeBar(this, "hsbFontSize", AxesModel::FontBarMin, AxesModel::FontBarMax, 2);

    auto *layout = new QGridLayout(this);
    layout->addWidget(makeLabel(this, QStringLiteral("Left Y Axis")), 0, 0);
    layout->addWidget(makeLabel(this, QStringLiteral("Right Y Axis")), 0, 1);
    layout->addWidget(m_left, 1, 0);
    layout->addWidget(m_right, 1, 1);
    layout->addWidget(m_lblFont, 2, 0, 1, 2);
    layout->addWidget(m_font, 3, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    QPushButton *def = makeButton(this, "cmdDefault", QStringLiteral("&Default"));
    QPushButton *ok = makeButton(this, "cmdOK", QStringLiteral("&OK"));
    QPushButton *cancel = makeButton(this, "cmdCancel", QStringLiteral("&Cancel"));
    for (QPushButton *b : {def, ok, cancel})
        buttons->addWidget(b);
    layout->addLayout(buttons, 4, 0, 1, 2);
    connect(def, &QPushButton::clicked, this, &AxesWindow::cmdDefault_Click);
    connect(ok, &QPushButton::clicked, this, &AxesWindow::cmdOK_Click);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);

    // The labels decide how many rows the lists get, so the model is loaded before the items are
    // made. The signals are connected further down, so filling the lists doesn't reach the tick
    // methods.
    m_model->load();
    for (const QString &label : m_model->labels) {
        for (QListWidget *list : {m_left, m_right}) {
            // Passing the list to the constructor adds the item to it and hands over ownership.
            // Each label goes into both lists, so a row number means the same variable left and
            // right.
            auto *item = new QListWidgetItem(label, list);
            item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        }
    }
    // Every row visible: the lists grow with the poll list.
    const int rowHeight = QFontMetrics(m_left->font()).height() + 4;
    // With a row height of 18 and six rows the minimum is 18 * 6 + 6 = 114 pixels; an empty list
    // still gets the height of one row.
    for (QListWidget *list : {m_left, m_right})
        list->setMinimumHeight(rowHeight * std::max(1, m_model->rowCount()) + 6);
    // Also makes the tick boxes appear: a list item shows none until its check state has been set,
    // whatever its flags say.
    refresh();
    if (m_model->rowCount() > 0) {
        const QSignalBlocker b1(m_left), b2(m_right);
        m_left->setCurrentRow(0);
        m_right->setCurrentRow(0);
    }
    // A tick by the operator goes to the model, which clears the same row on the other side, and
    // refresh() then shows both lists. Changes made by refresh() itself arrive with m_guard set
    // and are dropped.
    connect(m_left, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (m_guard)
            return;
        m_model->tickLeft(m_left->row(item), item->checkState() == Qt::Checked);
        refresh();
    });
    connect(m_right, &QListWidget::itemChanged, this, [this](QListWidgetItem *item) {
        if (m_guard)
            return;
        m_model->tickRight(m_right->row(item), item->checkState() == Qt::Checked);
        refresh();
    });
    connect(m_font, &QScrollBar::valueChanged, this, [this](int v) {
        if (m_guard)
            return;
        // The new size takes effect at once: the model writes it through and runs the relayout
        // callback on each bar move, before OK is pressed.
        m_model->setFontBar(v);
        refresh();
    });
    adjustSize();
}

AxesWindow::~AxesWindow() = default;

void AxesWindow::refresh()
{
    // setCheckState() and setValue() send the same signals as the operator's input. The flag stops
    // them from calling the tick methods and refresh() again while the rows are only half copied.
    m_guard = true;
    // Relies on the two lists having one item for each model row, as built in the constructor;
    // item() returns null past the end.
    for (int i = 0; i < m_model->rowCount(); ++i) {
        m_left->item(i)->setCheckState(m_model->left[size_t(i)] ? Qt::Checked : Qt::Unchecked);
        m_right->item(i)->setCheckState(m_model->right[size_t(i)] ? Qt::Checked : Qt::Unchecked);
    }
    m_font->setValue(m_model->fontBar());
    m_lblFont->setText(m_model->lblFontSize);
    m_guard = false;
}

void AxesWindow::cmdDefault_Click()
{
    // Even rows among the first six go left and odd ones right, with the font bar at 13. The ticks
    // wait for OK, but the font size applies immediately.
    m_model->defaults();
    refresh();
}

void AxesWindow::cmdOK_Click()
{
    // Stores the axis of each row in the scale and saves the font size to the settings; closing by
    // Cancel skips both.
    m_model->ok();
    close();
}

// ---- frmLegend ----

LegendWindow::LegendWindow(std::vector<LegendRow> rows, QWidget *owner)
    : QWidget(owner, ToolWindowFlags), m_rows(std::move(rows))
{
    // The rows are the window's own copy, so a later change to the poll list shows only in a newly
    // made legend.
    setObjectName(formName(form::Legend));
    setWindowTitle(QStringLiteral("Legend"));
    const QFont f = sansFont(8.25);
    setFont(f);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    // Measured with the font just set, so paintEvent() must draw with that font for the rows to
    // fit.
    m_rowHeight = QFontMetrics(f).height() + 2;
    // Lines from 2160 to 2520 twips: 144 to 168 pixels.
    setFixedSize(180, m_rowHeight * std::max<int>(1, int(m_rows.size())) + 8);
}

void LegendWindow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        // The 8 pixels added to the window height are split into 4 above and 4 below. With a row
        // height of 13 and three rows, the rows start at 4, 17 and 30, and the last ends at 43 of
        // 47.
        const int top = 4 + int(i) * m_rowHeight;
        // Set anew for each row, because the pen still holds the trace colour from the row before.
        p.setPen(Qt::black);
        // The text ends at x 138, which leaves a gap of 6 pixels before the colour line at 144.
        p.drawText(QRect(4, top, 134, m_rowHeight), Qt::AlignRight | Qt::AlignVCenter, m_rows[i].label);
        QPen line(QColor::fromRgb(PainterCanvas::argbOf(m_rows[i].color)));
        line.setWidth(3);
        p.setPen(line);
        // The line sits a little above the middle of the row: with a height of 13, 13 / 2.7 is cut
        // to 4, so it is drawn 4 pixels below the row's top.
        const int y = top + int(m_rowHeight / 2.7);
        p.drawLine(144, y, 168, y);
    }
}

} // namespace kv
