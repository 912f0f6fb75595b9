/*
 * Puts four QWidget windows over state that lives in separate model objects. The properties and
 * axes windows take ownership of a model built by the caller, the colours window holds its model
 * by value, and the legend has no model, only its own vector of rows, which it paints itself. The
 * click handlers are public members, so other code can call them directly without a button press.
 */
#pragma once
// The graph's dialogs: frmgraph (display properties), frmColors (grid colours), frmAxes (axis
// assignment and base font size) and frmLegend. Each shows and forwards; the rules are in
// GraphPropertiesModel and graphappearance.h.
#include "graph/views/graphappearance.h"
#include "graph/views/graphproperties.h"

#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QScrollBar;

namespace kv {

class FormRegistry;
struct MainWindowState;

class GraphPropertiesWindow : public QWidget {
    Q_OBJECT
public:
    GraphPropertiesWindow(std::unique_ptr<GraphPropertiesModel> model, bool fahrenheit, MainWindowState &ms,
                          FormRegistry &forms, QWidget *owner);
    ~GraphPropertiesWindow() override;

    GraphPropertiesModel &model() { return *m_model; }
    // Indexes the array unchecked: b must be below BoxCount, since BoxCount itself is one past the
    // last box.
    QLineEdit *box(GraphPropertiesModel::Box b) const { return m_boxes[b]; }
    QScrollBar *hsbsample() const { return m_sample; }
    QScrollBar *hsbdivision() const { return m_division; }
    QScrollBar *hsbtimeline() const { return m_timeline; }
    QScrollBar *hsbres() const { return m_res; }
    QScrollBar *hsbHour() const { return m_hour; }
    QScrollBar *hsbDay() const { return m_day; }

    void cmdset_Click();
    void cmdcancel_Click();
    void cmdColors_Click();
    void Command1_Click();
    void refresh();

protected:
    // Qt calls this for the title bar's close button as well as for close(), and close() delivers
    // it before returning. So m_stored has to be set before a Set closes the window, or the close
    // counts as a cancel.
    void closeEvent(QCloseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void commitBox(GraphPropertiesModel::Box b);

    std::unique_ptr<GraphPropertiesModel> m_model;
    // Held by reference, like the registry below, so both must outlive this window.
    MainWindowState &m_ms;
    FormRegistry &m_forms;
    QLineEdit *m_boxes[GraphPropertiesModel::BoxCount] = {};
    // These have no initialiser, unlike the array above, so the constructor must assign each one
    // before an accessor or refresh() uses it.
    QScrollBar *m_sample, *m_division, *m_timeline, *m_res, *m_hour, *m_day;
    QLabel *m_lblDeg, *m_sampleMin, *m_sampleSec, *m_divHours, *m_divMin, *m_days, *m_dayUnit, *m_hours, *m_minutes;
    bool m_stored = false;     // closed by Set: not a cancel
    bool m_committing = false; // a message box of one commit takes the focus from the box
};

class GridColorsWindow : public QWidget {
    Q_OBJECT
public:
    GridColorsWindow(GraphScale &scale, Dialogs &dialogs, QWidget *owner);
    GridColorsModel &model() { return m_model; }
    void cmdMajor_Click();
    void cmdMinor_Click();
    void cmdDefault_Click();
    void cmdSet_Click();

private:
    GridColorsModel m_model;
    QWidget *m_preview;
};

class AxesWindow : public QWidget {
    Q_OBJECT
public:
    AxesWindow(std::unique_ptr<AxesModel> model, QWidget *owner);
    ~AxesWindow() override;
    AxesModel &model() { return *m_model; }
    QListWidget *List1() const { return m_left; }
    QListWidget *List2() const { return m_right; }
    QScrollBar *hsbFontSize() const { return m_font; }
    QLabel *lblFontSize() const { return m_lblFont; }
    void cmdDefault_Click();
    void cmdOK_Click();

private:
    void refresh();
    std::unique_ptr<AxesModel> m_model;
    QListWidget *m_left, *m_right;
    QScrollBar *m_font;
    QLabel *m_lblFont;
    bool m_guard = false;
};

class LegendWindow : public QWidget {
    Q_OBJECT
public:
    LegendWindow(std::vector<LegendRow> rows, QWidget *owner);
    const std::vector<LegendRow> &rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    // Taken by value in the constructor, so later changes to the caller's vector don't reach an
    // open legend.
    std::vector<LegendRow> m_rows;
    int m_rowHeight;
};

} // namespace kv
