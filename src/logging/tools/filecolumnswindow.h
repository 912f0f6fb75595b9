#pragma once
// "Open File" (frmopen): one check box per column of the file being opened.
#include <QDialog>
#include <array>

class QCheckBox;
class QPushButton;

namespace kv {

class FileColumnChoice;

class FileColumnsWindow : public QDialog {
    Q_OBJECT
public:
    // Loads the choice (which reads the header) and builds a box per column.
    FileColumnsWindow(FileColumnChoice &choice, QWidget *owner);
    ~FileColumnsWindow() override;

    QCheckBox *columnBox(int column) const;
    QCheckBox *allBox() const { return m_all; }
    QCheckBox *airRhWaterBox() const { return m_arw; }
    QPushButton *okButton() const { return m_ok; }

private:
    void syncBoxes();
    void onOk();

    FileColumnChoice &m_choice;
    std::array<QCheckBox *, 22> m_boxes{};
    QCheckBox *m_all = nullptr;
    QCheckBox *m_arw = nullptr;
    QPushButton *m_ok = nullptr;
    bool m_unloaded = false;
};

} // namespace kv
