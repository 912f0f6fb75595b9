#pragma once
// "Configure Command Line": one row per poll slot (command, colour swatch, label), the scroll bar
// that sets the last row, Save and Revert to Default. PollListEditor does the work.
#include <QWidget>
#include <vector>

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace kv {

class PollListEditor;

class CommandLineConfigWindow : public QWidget {
    Q_OBJECT
public:
    explicit CommandLineConfigWindow(PollListEditor &editor, QWidget *parent = nullptr);

    QComboBox *cmbCmd(int row) const;
    QLabel *shpColor(int row) const;
    QLineEdit *txtCmdLbl(int row) const;
    int rowCount() const { return int(m_rows.size()); }
    QScrollBar *vsbPVnum() const { return m_vsb; }
    QPushButton *cmdSave() const { return m_save; }
    QPushButton *cmdDefault() const { return m_default; }

    void layoutRows();
    void save();
    void revertToDefault();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Row {
        QComboBox *cmd;
        QLabel *swatch;
        QLineEdit *label;
    };
    void showColor(int row);

    PollListEditor &m_editor;
    QGridLayout *m_grid = nullptr;
    std::vector<Row> m_rows;
    QScrollBar *m_vsb = nullptr;
    QPushButton *m_save = nullptr;
    QPushButton *m_default = nullptr;
};

} // namespace kv
