#pragma once
// "HMI to Vantrel Conversion" (frmOpenHMIFile): a choice box per output column.
#include "logging/tools/hmiconversion.h"
#include "platform/pollingoff.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QFrame;
class QProgressBar;
class QPushButton;
class QScrollBar;
class QVBoxLayout;

namespace kv {

struct LogFileState;
class SettingsStore;
class Dialogs;

class HmiConversionWindow : public QDialog {
    Q_OBJECT
public:
    struct Parts {
        LogFileState &files;
        SettingsStore &settings;
        Dialogs &dialogs;
        int pvCount;                              // PVCount when the window opens
        SampleTimer &timer1;                      // held off while the window is open
        std::function<void(const QString &)> openFile; // OpenFile of the converted log
        std::function<void(bool)> setBusy;
    };
    HmiConversionWindow(Parts parts, QWidget *owner);
    ~HmiConversionWindow() override;

    int boxCount() const { return int(m_boxes.size()); }
    QComboBox *box(int i) const { return i >= 0 && i < boxCount() ? m_boxes[size_t(i)] : nullptr; }
    QScrollBar *scrollBar() const { return m_scroll; }
    QPushButton *okButton() const { return m_ok; }
    const HmiSelection &selection() const { return m_select; }

    // Command1: converts, opens the new log and closes; false (window left open) on a failure.
    bool ConvertHMIFile();

private:
    void buildBoxes(int lastIndex);
    void unloadOnce(); // polling goes on once the window is done

    Parts m_p;
    QStringList m_names; // HMIPVList
    HmiSelection m_select{};
    std::vector<QComboBox *> m_boxes;
    QFrame *m_frame = nullptr;
    QVBoxLayout *m_boxLayout = nullptr;
    QScrollBar *m_scroll = nullptr;
    QPushButton *m_ok = nullptr;
    QProgressBar *m_progress = nullptr;
    bool m_unloaded = false;
    std::optional<PollingOff> m_polling;
};

} // namespace kv
