/*
 * Builds the automatic-log window and copies values between its widgets and the AutoGenForm that
 * AutoGenSetup works on. User input and a two-second timer hand calls on AutoGenSetup to act,
 * while the source viewer and rollover are called directly. readForm carries widget contents into
 * the form, and showFormValues carries the form back without setting off the change handlers
 * again. The e-mail part can be folded away, and the window is resized to match. Closing stops the
 * timer, reads the widgets one last time and lets AutoGenSetup store the result.
 */
#include "logging/mail/autogenwindow.h"
#include "windows/named.h"
#include "link/formnames.h"

#include <utility>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {

// The label has no parent yet; the layout it is added to gives it one, and with it an owner.
QLabel *heading(const QString &text)
{
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

} // namespace

// The order matters: the widgets must exist before the form is shown in them, and the form must be
// shown before the window is sized, because the filter row may be hidden. The timer starts last,
// so no tick meets a half-built window. The setup object is held by reference and must outlive the
// window.
AutoGenWindow::AutoGenWindow(AutoGenSetup &setup, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint),
      m_setup(setup)
{
    setObjectName(formName(form::AutoGen));
    setWindowTitle(AutoGenCaption);
    // The window deletes itself once a close is accepted, so a plain pointer kept elsewhere is
    // stale from then on.
    setAttribute(Qt::WA_DeleteOnClose);
    build();

    m_setup.open(m_form);
    showFormValues();
    setEmailSetupShown(false);

    m_tick = new QTimer(this);
    m_tick->setObjectName(QStringLiteral("tmrAG"));
    m_tick->setInterval(2000);
    connect(m_tick, &QTimer::timeout, this, &AutoGenWindow::runTick); // an action: waits for the link
    m_tick->start();
}

// Widgets made here without a parent are adopted when their layout is installed. Signals are
// connected at the end, so the starting values set on the way do not run any handler.
void AutoGenWindow::build()
{
    // On a small screen the e-mail setup scrolls rather than run the window off the screen.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the width of the view. As the horizontal bar is off, fitToContent has to
    // allow for the width of the vertical one.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content = new QWidget(m_scroll);
    m_scroll->setWidget(m_content);
    outer->addWidget(m_scroll);
    auto *root = new QVBoxLayout(m_content);

    // --- Auto-Generation Setup ---
    root->addWidget(heading(QStringLiteral("Auto-Generation Setup")));
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(new QLabel(QStringLiteral("Log File Path:")));
    m_path = named(new QLineEdit, QStringLiteral("txtPath"));
    pathRow->addWidget(m_path, 1);
    m_browse = named(new QPushButton(QStringLiteral("Browse...")), QStringLiteral("cmdBrowse"));
    pathRow->addWidget(m_browse);
    root->addLayout(pathRow);

    auto *dayRow = new QHBoxLayout;
    dayRow->addWidget(new QLabel(QStringLiteral("Start a new log file every")));
    m_days = named(new QLineEdit, QStringLiteral("txtDays"));
    m_days->setMaximumWidth(40);
    dayRow->addWidget(m_days);
    m_daysBar = named(new QScrollBar(Qt::Vertical), QStringLiteral("vsbDays"));
    // Same negative range as AutoGenForm::daysScroll. The top of the bar is -7, so the up arrow
    // lowers the value and raises the days: from -3 to -4 shows 4.
    m_daysBar->setRange(-7, -1);
    m_daysBar->setValue(-7);
    m_daysBar->setFixedHeight(m_days->sizeHint().height());
    dayRow->addWidget(m_daysBar);
    dayRow->addWidget(new QLabel(QStringLiteral("Days at ")));
    m_logTime = named(new QComboBox, QStringLiteral("cmbLogTime"));
    // The item's position is the half-hour index used by the form, so the items must stay in time
    // order.
    m_logTime->addItems(LogTimeTexts());
    dayRow->addWidget(m_logTime);
    dayRow->addStretch();
    root->addLayout(dayRow);

    m_logControl = named(new QPushButton(BeginLogCaption), QStringLiteral("cmdLogControl"));
    root->addWidget(m_logControl, 0, Qt::AlignLeft);

    m_filtersOn = named(new QCheckBox(QStringLiteral("Create a filtered log file each time a new file is created (filters "
                                                     "are set in the View Source Window)")),
                        QStringLiteral("chkFiltersOn"));
    root->addWidget(m_filtersOn);
    auto *sendRow = new QHBoxLayout;
    m_sendFilters = named(new QCheckBox, QStringLiteral("chkSendFilters"));
    sendRow->addWidget(m_sendFilters);
    m_sendFiltersLabel = named(new QLabel(QStringLiteral("Send filtered files (filters configured in the")), QStringLiteral("lblSendFilters"));
    sendRow->addWidget(m_sendFiltersLabel);
    // The "#" target leads nowhere: the label does not open links itself but emits linkActivated,
    // which is connected below.
    m_viewSource = named(new QLabel(QStringLiteral("<a href=\"#\">View Source Window)</a>")), QStringLiteral("txtViewSource"));
    sendRow->addWidget(m_viewSource);
    sendRow->addStretch();
    root->addLayout(sendRow);

    m_status = named(new QLabel, QStringLiteral("lblStatus"));
    m_dateTime = named(new QLabel, QStringLiteral("lblDateTime"));
    m_nextFile = named(new QLabel, QStringLiteral("lblNextFile"));
    m_logFile = named(new QLabel, QStringLiteral("lblLogFile"));
    for (QLabel *l : {m_status, m_dateTime, m_nextFile, m_logFile})
        root->addWidget(l);

    auto *buttons = new QHBoxLayout;
    m_down = named(new QPushButton(QStringLiteral("Show e-mail setup")), QStringLiteral("cmdDownButton"));
    buttons->addWidget(m_down);
    m_testAlarm = named(new QPushButton(QStringLiteral("Test Alarm Email")), "Command1");
    m_testLog = named(new QPushButton(QStringLiteral(">")), "Command2");
    m_rollover = named(new QPushButton(QStringLiteral("Rollover File")), QStringLiteral("cmdRollover"));
    // Hidden explicitly, so they stay hidden when the window is shown, until mouseReleaseEvent
    // reveals them.
    for (QPushButton *b : {m_testAlarm, m_testLog, m_rollover}) {
        b->hide();
        buttons->addWidget(b);
    }
    buttons->addStretch();
    root->addLayout(buttons);

    // --- Log File/Alarm E-mail Setup ---
    m_emailPart = new QWidget;
    auto *mail = new QVBoxLayout(m_emailPart);
    mail->setContentsMargins(0, 0, 0, 0);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    mail->addWidget(line);
    mail->addWidget(heading(QStringLiteral("Log File/Alarm E-mail Setup")));
    auto *about = new QLabel(QStringLiteral(
        "This feature e-mails the last log file to the following user-defined e-mail addresses each time a new file is "
        "created (only when auto-generation is active) or if there is an alarm condition.  Multiple e-mail addresses may "
        "be entered in a single box by delimiting addresses with a semicolon.  See manual for details."));
    about->setWordWrap(true);
    mail->addWidget(about);

    auto *account = new QGridLayout;
    // Puts a caption and its edit box into one row of the account grid.
    const auto field = [account](int row, const QString &caption, QLineEdit *edit) {
        account->addWidget(new QLabel(caption), row, 0);
        account->addWidget(edit, row, 1);
    };
    m_server = named(new QLineEdit, QStringLiteral("txtServer"));
    m_username = named(new QLineEdit, QStringLiteral("txtUsername"));
    m_password = named(new QLineEdit, QStringLiteral("txtPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_fromAddress = named(new QLineEdit, QStringLiteral("txtFromAddress"));
    m_fromName = named(new QLineEdit, QStringLiteral("txtFromName"));
    field(0, QStringLiteral("SMTP Server (Required)"), m_server);
    field(1, QStringLiteral("* Username"), m_username);
    field(2, QStringLiteral("* Password"), m_password);
    field(3, QStringLiteral("Sender E-mail Address (Required)"), m_fromAddress);
    field(4, QStringLiteral("Sender Name (Optional)"), m_fromName);
    mail->addLayout(account);
    mail->addWidget(new QLabel(QStringLiteral("* Username and password may not be required for your SMTP server.")));

    auto *people = new QGridLayout;
    auto *almHead = new QLabel(QStringLiteral("Alarm"));
    almHead->setToolTip(QStringLiteral("Send e-mail on alarm event"));
    auto *logHead = new QLabel(QStringLiteral("Log"));
    logHead->setToolTip(QStringLiteral("Send e-mail when a new log file is created"));
    people->addWidget(almHead, 0, 0);
    people->addWidget(logHead, 0, 1);
    people->addWidget(new QLabel(QStringLiteral("Name")), 0, 2);
    people->addWidget(new QLabel(QStringLiteral("E-mail Address")), 0, 3);
    // Index k is the same recipient slot in the widgets, the form and the mail settings. Row 0
    // holds the headings, so slot k sits in row k + 1.
    for (int k = 0; k < 5; ++k) {
        m_almEmail[size_t(k)] = new QCheckBox;
        m_almEmail[size_t(k)]->setObjectName(QStringLiteral("chkAlmEmail%1").arg(k));
        m_almEmail[size_t(k)]->setToolTip(almHead->toolTip());
        m_email[size_t(k)] = new QCheckBox;
        m_email[size_t(k)]->setObjectName(QStringLiteral("chkEmail%1").arg(k));
        m_email[size_t(k)]->setToolTip(logHead->toolTip());
        m_toName[size_t(k)] = new QLineEdit;
        m_toName[size_t(k)]->setObjectName(QStringLiteral("txtToName%1").arg(k));
        m_toAddress[size_t(k)] = new QLineEdit;
        m_toAddress[size_t(k)]->setObjectName(QStringLiteral("txtToAddress%1").arg(k));
        people->addWidget(m_almEmail[size_t(k)], k + 1, 0);
        people->addWidget(m_email[size_t(k)], k + 1, 1);
        people->addWidget(m_toName[size_t(k)], k + 1, 2);
        people->addWidget(m_toAddress[size_t(k)], k + 1, 3);
    }
    people->setColumnStretch(3, 1);
    mail->addLayout(people);

    auto *repeat = new QHBoxLayout;
    repeat->addWidget(new QLabel(QStringLiteral("If alarm not cleared, send up to")));
    m_number = named(new QComboBox, QStringLiteral("cmbNumber"));
    // The item for count i has index i - 1; tick adds the 1 again.
    for (int i = 1; i <= 10; ++i)
        m_number->addItem(QString::number(i));
    repeat->addWidget(m_number);
    repeat->addWidget(new QLabel(QStringLiteral("e-mails at intervals of")));
    m_frequency = named(new QComboBox, QStringLiteral("cmbFrequency"));
    // The item order must match AlarmFrequencyValues, because only the index goes into the form.
    m_frequency->addItems(AlarmFrequencyTexts());
    repeat->addWidget(m_frequency);
    repeat->addStretch();
    mail->addLayout(repeat);
    m_up = named(new QPushButton(QStringLiteral("Hide e-mail setup")), QStringLiteral("cmdUpButton"));
    mail->addWidget(m_up, 0, Qt::AlignLeft);
    root->addWidget(m_emailPart);
    root->addStretch();

    // The handlers use clicked and textEdited, which report the user's input only, so setChecked
    // and setText in showFormValues do not come back here. The scroll bar's valueChanged also
    // fires on changes made by code, which is why it is blocked there. With this as context, the
    // connections end with the window.
    connect(m_browse, &QPushButton::clicked, this, [this] { act([this] { m_setup.browse(m_form); }); });
    connect(m_logControl, &QPushButton::clicked, this, [this] { act([this] { m_setup.logControl(m_form); }); });
    connect(m_filtersOn, &QCheckBox::clicked, this, [this] { act([this] { m_setup.filtersOnClicked(m_form); }); });
    connect(m_sendFilters, &QCheckBox::clicked, this, [this] { act([this] { m_setup.sendFiltersClicked(m_form); }); });
    connect(m_days, &QLineEdit::textEdited, this, [this] { act([this] { m_setup.daysTextChanged(m_form); }); });
    connect(m_daysBar, &QScrollBar::valueChanged, this, [this] { act([this] { m_setup.daysScrollChanged(m_form); }); });
    connect(m_viewSource, &QLabel::linkActivated, this, [this] { m_setup.showSourceViewer(); });
    connect(m_down, &QPushButton::clicked, this, [this] { setEmailSetupShown(true); });
    connect(m_up, &QPushButton::clicked, this, [this] { setEmailSetupShown(false); });
    connect(m_testAlarm, &QPushButton::clicked, this, [this] { act([this] { m_setup.testAlarmEmail(); }); });
    connect(m_testLog, &QPushButton::clicked, this, [this] { act([this] { m_setup.testLogEmail(); }); });
    // Only sets the roll time and does not use the form, so it is called directly.
    connect(m_rollover, &QPushButton::clicked, this, [this] { m_setup.rollover(); });
}

// Takes only what the user can edit. Captions, enabled flags and status lines are decided by
// AutoGenSetup and flow the other way. A combo box with no selection gives -1.
void AutoGenWindow::readForm()
{
    AutoGenForm &f = m_form;
    f.filtersOn = m_filtersOn->isChecked();
    f.sendFilters = m_sendFilters->isChecked();
    f.path = m_path->text();
    f.daysScroll = m_daysBar->value();
    f.daysText = m_days->text();
    f.timeIndex = m_logTime->currentIndex();
    f.numberIndex = m_number->currentIndex();
    f.frequencyIndex = m_frequency->currentIndex();
    for (size_t k = 0; k < 5; ++k) {
        f.email[k] = m_email[k]->isChecked();
        f.almEmail[k] = m_almEmail[k]->isChecked();
        f.toName[k] = m_toName[k]->text();
        f.toAddress[k] = m_toAddress[k]->text();
    }
    f.server = m_server->text();
    f.username = m_username->text();
    f.password = m_password->text();
    f.fromAddress = m_fromAddress->text();
    f.fromName = m_fromName->text();
}

void AutoGenWindow::showFormValues()
{
    const AutoGenForm &f = m_form;
    // Without the blockers, moving the bar from code would run daysScrollChanged and replace a
    // number typed into the days box. They last until the function returns.
    const QSignalBlocker b1(m_daysBar), b2(m_days), b3(m_logTime), b4(m_number), b5(m_frequency);
    m_filtersOn->setChecked(f.filtersOn);
    m_sendFilters->setChecked(f.sendFilters);
    // The check box, its label and the link form one line of text and must appear and vanish
    // together.
    m_sendFilters->setVisible(f.sendFiltersVisible);
    m_sendFiltersLabel->setVisible(f.sendFiltersVisible);
    m_viewSource->setVisible(f.sendFiltersVisible);
    // Text is set only when it differs, because setText moves the cursor to the end and drops the
    // selection, which would disturb someone typing.
    if (m_path->text() != f.path)
        m_path->setText(f.path);
    m_path->setEnabled(f.pathEnabled);
    // Browse changes the path, so it is locked together with the path box.
    m_browse->setEnabled(f.pathEnabled);
    m_daysBar->setValue(f.daysScroll);
    if (m_days->text() != f.daysText)
        m_days->setText(f.daysText);
    m_logTime->setCurrentIndex(f.timeIndex);
    // The casts give the list a single element type, without which it would not compile.
    for (QWidget *w : {static_cast<QWidget *>(m_logTime), static_cast<QWidget *>(m_daysBar), static_cast<QWidget *>(m_days)})
        w->setEnabled(f.scheduleEnabled);
    m_logControl->setText(f.logControlCaption);
    m_number->setCurrentIndex(f.numberIndex);
    m_frequency->setCurrentIndex(f.frequencyIndex);
    for (size_t k = 0; k < 5; ++k) {
        m_email[k]->setChecked(f.email[k]);
        m_almEmail[k]->setChecked(f.almEmail[k]);
        if (m_toName[k]->text() != f.toName[k])
            m_toName[k]->setText(f.toName[k]);
        if (m_toAddress[k]->text() != f.toAddress[k])
            m_toAddress[k]->setText(f.toAddress[k]);
    }
    // Same guard against disturbing the cursor, for the account boxes.
    const auto setText = [](QLineEdit *e, const QString &t) {
        if (e->text() != t)
            e->setText(t);
    };
    setText(m_server, f.server);
    setText(m_username, f.username);
    setText(m_password, f.password);
    setText(m_fromAddress, f.fromAddress);
    setText(m_fromName, f.fromName);
    m_status->setText(f.statusText);
    m_dateTime->setText(f.dateTimeText);
    m_nextFile->setText(f.nextFileText);
    m_logFile->setText(f.logFileText);
}

void AutoGenWindow::runTick()
{
    // Ticks that come while one waits for the link make one tick.
    if (std::exchange(m_tickWaiting, true))
        return;
    act([this] {
        // Cleared as the action starts, so the next timeout can queue a new tick.
        m_tickWaiting = false;
        m_setup.tick(m_form);
    });
}

// isHidden reports the part's own state, so the answer is right even while the window itself is
// not on screen; isVisible would then be false.
bool AutoGenWindow::emailSetupShown() const { return !m_emailPart->isHidden(); }

void AutoGenWindow::fitToContent()
{
    // The layout must take in the section just shown or hidden before its size hint is read.
    m_content->adjustSize();
    QSize size = m_content->sizeHint();
    // Room for the title bar and borders, and for the owner's menu bar above.
    if (const QScreen *s = screen()) {
        // With 768 pixels available the room is 678: content 800 high is cut to 678 and widened by
        // the scroll bar, so the bar does not cover the right edge.
        const int room = s->availableGeometry().height() - 90;
        if (size.height() > room) {
            size.setHeight(room);
            size.setWidth(size.width() + m_scroll->verticalScrollBar()->sizeHint().width());
        }
    }
    // A minimum size still in force would keep resize from shrinking the window.
    setMinimumSize(0, 0);
    resize(size);
}

void AutoGenWindow::setEmailSetupShown(bool shown)
{
    // Visibility changes first, because fitToContent measures what is shown.
    m_emailPart->setVisible(shown);
    m_down->setVisible(!shown);
    fitToContent();
    // Folding the section returns the window to the height on the screen where it first appeared,
    // keeping its horizontal place. During construction no position has been recorded yet, and the
    // move is skipped.
    if (!shown && m_openTop >= 0)
        move(x(), m_openTop);
}

void AutoGenWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Taken at the first show, when the window has its place; later shows, such as after
    // minimising, keep the recorded value.
    if (m_openTop < 0)
        m_openTop = y();
}

void AutoGenWindow::closeEvent(QCloseEvent *event)
{
    // Stopped first, so no further tick is started while the form is being stored.
    m_tick->stop();
    // Picks up edits made since the form was last read; close works only on the form.
    readForm();
    m_setup.close(m_form);
    event->accept();
}

void AutoGenWindow::mouseReleaseEvent(QMouseEvent *event)
{
    // Shift alone with a click shows or hides the test buttons.
    if (event->modifiers() == Qt::ShiftModifier) {
        // The rollover button stands for the three, which are switched together.
        const bool show = m_rollover->isHidden();
        for (QPushButton *b : {m_testAlarm, m_testLog, m_rollover})
            b->setVisible(show);
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace kv
