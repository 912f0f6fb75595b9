#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

namespace kv {

class Dialogs;

struct AboutTexts {
    QString caption, title, version, description;
};
AboutTexts aboutTexts(int year);

// frmAbout: title, version and purpose of the program.
class AboutDialog : public QDialog {
    Q_OBJECT
public:
    AboutDialog(Dialogs &dialogs, QWidget *owner);
    void StartSysInfo();

private:
    Dialogs &m_dialogs;
};

} // namespace kv
