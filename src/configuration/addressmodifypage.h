#pragma once
// The "Address Modify" page: the register editor's two sides and the audit-trail test buttons.
#include <QWidget>

class QCheckBox;
class QLabel;
namespace kv {
class LeaveCommitEdit;
}
class QListWidget;
class QPushButton;
class QScrollBar;

namespace kv::conf {

class ConfigController;
class RegisterEditor;
struct EditorSide;

class AddressModifyPage : public QWidget {
    Q_OBJECT
public:
    AddressModifyPage(RegisterEditor &editor, ConfigController &controller, QWidget *parent = nullptr);
    // The controls from the editor's state.
    void refresh();

private:
    struct SideControls {
        LeaveCommitEdit *address = nullptr;
        QScrollBar *scroll = nullptr;
        QLabel *data = nullptr;
        QLabel *suffix = nullptr;
        QCheckBox *decimal = nullptr;
        QCheckBox *ascii = nullptr;
        LeaveCommitEdit *entry = nullptr;
        QPushButton *write = nullptr;
        QListWidget *list = nullptr;
    };
    QWidget *buildSide(SideControls &c, bool isPanel);
    void collect();
    void fill(SideControls &c, const EditorSide &s);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A click into a side's value or caption: reads, in its turn among the window's actions.
    void dataClicked(QObject *watched);

    RegisterEditor &m_editor;
    ConfigController &m_ctl;
    SideControls m_panel, m_board;
    bool m_filling = false;
};

} // namespace kv::conf
