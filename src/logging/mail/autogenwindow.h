#pragma once
// frmAutoGen: the automatic-log and e-mail setup window. It shows an AutoGenForm and forwards
// every control's action to AutoGenSetup.
#include "logging/mail/autogensetup.h"
#include "windows/windowlife.h"

#include <QWidget>
#include <array>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QTimer;

namespace kv {

class AutoGenWindow : public QWidget {
    Q_OBJECT
public:
    AutoGenWindow(AutoGenSetup &setup, QWidget *parent = nullptr);

    const AutoGenForm &form() const { return m_form; }
    // The 2 s tick, run at once.
    void runTick();
    bool m_tickWaiting = false;
    bool emailSetupShown() const;

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void build();
    void readForm();
    void showFormValues();
    // Runs an action on the form read from the controls and shows the result.
    template <typename F>
    void act(F f)
    {
        // An action of the window: it may talk to the unit or the mail server, so it waits for
        // the link; once the window is closed it shows nothing more.
        personGives(this, [this, f] {
            const WindowHandler handler(this);
            readForm();
            f();
            if (!handler.stopped())
                showFormValues();
        });
    }
    void setEmailSetupShown(bool shown);
    // As large as what it shows, as long as the screen has room; the rest scrolls.
    void fitToContent();

    AutoGenSetup &m_setup;
    AutoGenForm m_form;

    QLineEdit *m_path = nullptr;
    QPushButton *m_browse = nullptr;
    QLineEdit *m_days = nullptr;
    QScrollBar *m_daysBar = nullptr;
    QComboBox *m_logTime = nullptr;
    QPushButton *m_logControl = nullptr;
    QCheckBox *m_filtersOn = nullptr;
    QCheckBox *m_sendFilters = nullptr;
    QLabel *m_sendFiltersLabel = nullptr;
    QLabel *m_viewSource = nullptr;
    QLabel *m_status = nullptr, *m_dateTime = nullptr, *m_nextFile = nullptr, *m_logFile = nullptr;
    QPushButton *m_down = nullptr, *m_up = nullptr;
    QPushButton *m_testAlarm = nullptr, *m_testLog = nullptr, *m_rollover = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_emailPart = nullptr;
    QLineEdit *m_server = nullptr, *m_username = nullptr, *m_password = nullptr, *m_fromAddress = nullptr,
              *m_fromName = nullptr;
    std::array<QCheckBox *, 5> m_almEmail{}, m_email{};
    std::array<QLineEdit *, 5> m_toName{}, m_toAddress{};
    QComboBox *m_number = nullptr, *m_frequency = nullptr;
    QTimer *m_tick = nullptr;
    int m_openTop = -1; // the top edge when first shown; collapsing returns there
};

} // namespace kv
