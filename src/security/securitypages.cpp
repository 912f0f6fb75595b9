/*
 * Builds the pages for accounts and access rights and keeps their widgets in step with the editors
 * that hold the data. SecurityPage copies its boxes into the AccountsEditor fields with collect,
 * calls the editor and shows the result with refresh; its audit-file part talks to
 * AuditTrailActions. UserAccessPage shows the rights of one level as check boxes and lets its
 * editor accept or refuse a change. Flags mark the times when code fills the widgets, so that its
 * signals are not taken for the operator's. A refresh overwrites typed text, so collect must come
 * first wherever that text has to survive.
 */
#include "security/securitypages.h"
#include "windows/named.h"

#include "link/programstate.h"
#include "link/services.h"
#include "platform/settingsstore.h"
#include "link/userrights.h"
#include "windows/windowlife.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QProxyStyle>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

QPushButton *button(const QString &text, const QString &name, QWidget *parent, const QString &tip = {})
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

QLineEdit *box(const QString &name, QWidget *parent) { return named(new QLineEdit(parent), name); }

// The application's style with the slider's handle upright, as a thumb: some styles draw it as a
// small square, which beside a level's name reads as a box to tick. Only the sizes change; the
// style draws the handle.
class UprightThumbStyle : public QProxyStyle {
public:
    // Built from the style's name, the proxy gets a base style of its own and does not take over
    // the application's. A widget does not own the style set on it, so the slider is made the
    // parent and deletes it.
    explicit UprightThumbStyle(QObject *owner) : QProxyStyle(QApplication::style()->name()) { setParent(owner); }

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        // Sizes follow the font height, taken from the application when no widget is given. A
        // height of 20 makes the handle 12 long and the slider at least 30 thick; at 10 the length
        // would be 6, so the floor of 8 applies.
        const int line = widget ? widget->fontMetrics().height() : QApplication::fontMetrics().height();
        if (metric == PM_SliderLength)
            return std::max(8, line * 3 / 5);
        if (metric == PM_SliderControlThickness || metric == PM_SliderThickness)
            return std::max(QProxyStyle::pixelMetric(metric, option, widget), line * 3 / 2);
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    // Some styles lift the handle by the ticks' offset when the ticks stand on one side: room for
    // it, so the whole handle shows.
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_Slider)
            s.rheight() += 2 * pixelMetric(PM_SliderTickmarkOffset, option, widget);
        return s;
    }
};

// A level slider whose ticks read at a glance: the style draws them in a faint outline colour, so
// they are drawn again in the text's colour, one at each level.
class LevelSlider : public QSlider {
public:
    explicit LevelSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
    {
        setStyle(new UprightThumbStyle(this));
        setTickPosition(QSlider::TicksBelow);
        setTickInterval(1);
        // The default page step of ten would jump across the whole range of levels.
        setPageStep(1);
    }

protected:
    void paintEvent(QPaintEvent *e) override
    {
        // The style paints first and the ticks go over it, placed from the same option and
        // rectangles the style gives for groove and handle.
        QSlider::paintEvent(e);
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        const QRect groove = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderGroove, this);
        const QRect handle = style()->subControlRect(QStyle::CC_Slider, &opt, QStyle::SC_SliderHandle, this);
        // The handle's centre can travel only the groove less one handle width. With a groove of
        // 102 starting at 0 and a handle of 12 the span is 90, so levels 0 to 3 get ticks at 6,
        // 36, 66 and 96.
        const int span = groove.width() - handle.width();
        const int top = std::max(groove.bottom(), handle.bottom()) + 2;
        QPainter p(this);
        p.setPen(QPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText), 1));
        for (int v = minimum(); v <= maximum(); ++v) {
            const int x = groove.left() + handle.width() / 2 +
                QStyle::sliderPositionFromValue(minimum(), maximum(), v, span, opt.upsideDown);
            p.drawLine(x, top, x, std::min(height() - 1, top + 5));
        }
    }
};

} // namespace

// Creates the widgets, then connects them, then loads the stored choices; m_built is set last. The
// page keeps references to the editor and the audit actions, so both have to outlive it.
SecurityPage::SecurityPage(AccountsEditor &editor, AuditTrailActions &auditFiles, QWidget *parent)
    : QWidget(parent), m_e(editor), m_at(auditFiles)
{
    setObjectName(QStringLiteral("Security"));
    auto *layout = new QVBoxLayout(this);

    auto *nav = new QHBoxLayout;
    const char *navNames[] = {"cmdMoveFirst", "cmdMovePrevious", "cmdMoveNext", "cmdMoveLast"};
    const char *navText[] = {"|<", "<", ">", ">|"};
    const char *navTips[] = {"First Account", "Previous Account", "Next Account", "Last Account"};
    for (int i = 0; i < 4; ++i) {
        // m_nav has the order first, previous, next, last, and the connections further down rely
        // on these indexes.
        m_nav[i] = button(QLatin1String(navText[i]), QLatin1String(navNames[i]), this, QLatin1String(navTips[i]));
        nav->addWidget(m_nav[i]);
    }
    m_search = box(QStringLiteral("txtSearch"), this);
    auto *searchButton = button(QStringLiteral("Search"), QStringLiteral("cmdSearch"), this, QStringLiteral("Search Users"));
    nav->addWidget(m_search);
    nav->addWidget(searchButton);
    nav->addStretch(1);
    layout->addLayout(nav);

    auto *form = new QFormLayout;
    m_first = box(QStringLiteral("txtFirstName"), this);
    m_last = box(QStringLiteral("txtLastName"), this);
    m_user = box(QStringLiteral("txtUserName"), this);
    m_password = box(QStringLiteral("txtPassword"), this);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(QStringLiteral("(unchanged)"));
    form->addRow(QStringLiteral("First Name"), m_first);
    form->addRow(QStringLiteral("Last Name"), m_last);
    form->addRow(QStringLiteral("Username"), m_user);
    form->addRow(QStringLiteral("Password"), m_password);
    // Ticks at each level: a bare handle reads as a box to tick.
    m_level = new LevelSlider(this);
    m_level->setObjectName(QStringLiteral("Slider1"));
    // The range may end below the level of the account shown; collect and refresh deal with a
    // level the slider cannot reach.
    m_level->setRange(0, editor.maxLevel());
    m_level->setMinimumWidth(m_level->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 10);
    m_levelName = new QLabel(this);
    m_levelName->setObjectName(QStringLiteral("lblLevel"));
    auto *levelRow = new QHBoxLayout;
    levelRow->addWidget(m_level);
    levelRow->addWidget(m_levelName);
    form->addRow(QStringLiteral("Access"), levelRow);
    form->addRow(QString(), new QLabel(QStringLiteral("See User Access tab for details."), this));
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("lblDate"));
    m_passwordExp = new QLabel(this);
    m_passwordExp->setObjectName(QStringLiteral("lblPasswordExp"));
    form->addRow(QStringLiteral("User Data Last Modified:"), m_date);
    form->addRow(QStringLiteral("Password Expires:"), m_passwordExp);
    layout->addLayout(form);

    auto *buttons = new QHBoxLayout;
    m_add = button(QStringLiteral("Add New User"), QStringLiteral("cmdAdd"), this);
    m_submit = button(QStringLiteral("Update Entry"), QStringLiteral("cmdSubmit"), this);
    m_delete = button(QStringLiteral("Delete User"), QStringLiteral("cmdDelete"), this);
    m_cancel = button(QStringLiteral("Cancel Entry"), QStringLiteral("cmdCancel"), this);
    m_continue = button(QStringLiteral("Continue >>"), QStringLiteral("cmdContinue"), this);
    m_continue->hide();
    for (QPushButton *b : {m_add, m_submit, m_delete, m_cancel, m_continue})
        buttons->addWidget(b);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    auto *lists = new QFormLayout;
    m_session = new QComboBox(this);
    m_session->setObjectName(QStringLiteral("cmbSessionExp"));
    // The items go in as the table has them, because chooseSessionTime and sessionIndex work with
    // the position in the list, not the text.
    for (const ListChoice &c : SessionChoices)
        m_session->addItem(QLatin1String(c.item));
    m_passwordList = new QComboBox(this);
    m_passwordList->setObjectName(QStringLiteral("cmbPasswordExp"));
    for (const ListChoice &c : PasswordChoices)
        m_passwordList->addItem(QLatin1String(c.item));
    lists->addRow(QStringLiteral("Session expiration:"), m_session);
    lists->addRow(QStringLiteral("Password expiration:"), m_passwordList);
    // The lists as wide as their choices.
    lists->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    layout->addLayout(lists);

    auto *frame = new QGroupBox(QStringLiteral("Create New Audit Trail Files:"), this);
    auto *frameLayout = new QVBoxLayout(frame);
    m_atFile = new QLabel(this);
    m_atFile->setObjectName(QStringLiteral("lblATLogFile"));
    const char *regenNames[] = {"optNever", "optMonth", "optYear"};
    const char *regenText[] = {"Never", "Every Month", "Every Year"};
    auto *opts = new QHBoxLayout;
    for (int i = 0; i < 3; ++i) {
        // Sharing the frame as parent makes the three options exclude one another. Their index is
        // also the stored number: 0 never, 1 every month, 2 every year.
        m_regen[i] = new QRadioButton(QLatin1String(regenText[i]), frame);
        m_regen[i]->setObjectName(QLatin1String(regenNames[i]));
        opts->addWidget(m_regen[i]);
        // The entry belongs to the operator's press, before the option's own click.
        connect(m_regen[i], &QRadioButton::pressed, this, [this, i] {
            if (!m_filling)
                m_at.chooseRegeneration(i, true);
        });
        // Showing the stored choice acts on nothing: only the operator's choice stores one and
        // may change the current file.
        connect(m_regen[i], &QRadioButton::toggled, this, [this](bool) { m_atFile->setText(m_at.currentFileLabel()); });
    }
    auto *createLog = button(QStringLiteral("Create New Log"), QStringLiteral("Command5"), frame);
    m_erase = button(QStringLiteral("Erase AT Log"), QStringLiteral("cmdDeleteAT"), frame);
    m_erase->hide();
    frameLayout->addWidget(m_atFile);
    opts->addStretch(1);
    frameLayout->addLayout(opts);
    frameLayout->addWidget(createLog, 0, Qt::AlignLeft);
    frameLayout->addWidget(m_erase, 0, Qt::AlignLeft);
    layout->addWidget(frame);
    // Shorter than the window's tallest page: its rows stay together at the top.
    layout->addStretch(1);
    // A name is not half a screen wide.
    for (QWidget *w : {static_cast<QWidget *>(m_first), static_cast<QWidget *>(m_last), static_cast<QWidget *>(m_user),
                       static_cast<QWidget *>(m_password), static_cast<QWidget *>(m_search)})
        w->setMaximumWidth(w->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);

    connect(m_nav[0], &QPushButton::clicked, this, [this] { m_e.moveFirst(); refresh(); });
    connect(m_nav[1], &QPushButton::clicked, this, [this] { m_e.movePrevious(); refresh(); });
    connect(m_nav[2], &QPushButton::clicked, this, [this] { m_e.moveNext(); refresh(); });
    connect(m_nav[3], &QPushButton::clicked, this, [this] { m_e.moveLast(); refresh(); });
    auto doSearch = [this] {
        // The text is taken out before the box is cleared, and the box is empty again whatever the
        // search finds.
        const QString text = m_search->text();
        m_search->clear();
        m_e.search(text);
        refresh();
    };
    connect(searchButton, &QPushButton::clicked, this, doSearch);
    connect(m_search, &QLineEdit::returnPressed, this, doSearch);
    connect(m_add, &QPushButton::clicked, this, [this] { m_e.StartNewUser(); refresh(); m_first->setFocus(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_e.cancelEntry(); refresh(); });
    // Storing, deleting and the audit files ask and tell in message boxes, which pump events: the
    // window stays until the handler returns, and a second press meanwhile is ignored.
    auto submit = [this] {
        const WindowHandler handler(window(), command::cmdSubmit);
        if (!handler)
            return;
        // The editor works on its own fields, so the boxes are copied in first; refresh then shows
        // what it made of them, whatever the outcome.
        collect();
        m_e.SubmitUser();
        refresh();
    };
    connect(m_submit, &QPushButton::clicked, this, submit);
    for (QLineEdit *box : {m_first, m_last, m_user, m_password}) {
        connect(box, &QLineEdit::returnPressed, this, submit);
        connect(box, &QLineEdit::editingFinished, this, [box] { box->setText(box->text().trimmed()); });
    }
    connect(m_delete, &QPushButton::clicked, this, [this] {
        const WindowHandler handler(window(), command::cmdDelete);
        if (!handler)
            return;
        m_e.DeleteUser();
        refresh();
    });
    connect(m_continue, &QPushButton::clicked, this, [this] {
        const WindowHandler handler(window(), command::cmdSubmit);
        if (!handler)
            return;
        collect();
        // The result is kept over refresh, so the page already shows the new state when continued
        // is emitted.
        const bool done = m_e.continueExpired();
        refresh();
        if (done)
            emit continued();
    });
    connect(m_level, &QSlider::valueChanged, this, [this](int v) {
        // The label follows the slider at once, held to the names 0 to 3. m_showing separates the
        // operator's moves from the setValue in refresh, and only the former mark the level as
        // moved.
        m_levelName->setText(LevelNames[size_t(qBound(0, v, 3))]);
        if (!m_showing)
            m_levelMoved = true;
    });
    connect(m_session, &QComboBox::currentIndexChanged, this, [this](int i) { m_e.chooseSessionTime(i); });
    connect(m_passwordList, &QComboBox::currentIndexChanged, this, [this](int i) {
        // While the page is being built the boxes are still empty, and collecting them would wipe
        // the editor's fields. Later the typed text has to be collected, or the refresh after the
        // choice would replace it with the older fields.
        if (m_built)
            collect(); // what is typed stays in the boxes
        m_e.choosePasswordExpiration(i);
        refresh();
    });
    m_session->installEventFilter(this);
    m_passwordList->installEventFilter(this);
    connect(createLog, &QPushButton::clicked, this, [this] {
        const WindowHandler handler(window(), command::auditFile);
        if (!handler)
            return;
        m_at.createNewLog();
        m_atFile->setText(m_at.currentFileLabel());
    });
    connect(m_erase, &QPushButton::clicked, this, [this] {
        const WindowHandler handler(window(), command::auditFile);
        if (!handler)
            return;
        m_at.eraseLog();
        m_atFile->setText(m_at.currentFileLabel());
    });

    // Choices made while loading are no operator's: no entries.
    m_session->setCurrentIndex(m_e.sessionIndex());
    // The connections are already in place, so an index other than the 0 a filled list starts with
    // reaches the editor like a choice. The lists have not had the focus by then, so listFocused
    // has not been called.
    m_passwordList->setCurrentIndex(m_e.passwordExpirationIndex());
    refresh();
    m_built = true;
}

bool SecurityPage::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::FocusIn && (watched == m_session || watched == m_passwordList))
        m_e.listFocused();
    return QWidget::eventFilter(watched, event);
}

void SecurityPage::collect()
{
    AccountsEditor::Fields &f = m_e.fields();
    f.firstName = m_first->text();
    f.lastName = m_last->text();
    f.userName = m_user->text();
    f.password = m_password->text();
    // A slider that cannot reach the level shown (an administrator's, from the Security menu)
    // and was not moved leaves the level as it is; once moved, it is the level the label names.
    if (m_levelMoved)
        f.level = m_level->value();
}

// Shows the editor's fields in the widgets and drops whatever was typed and not collected.
void SecurityPage::refresh()
{
    const AccountsEditor::Fields &f = m_e.fields();
    m_first->setText(f.firstName);
    m_last->setText(f.lastName);
    m_user->setText(f.userName);
    m_password->setText(f.password);
    m_showing = true;
    // With a slider that ends at 2 and an account of level 3, setValue stops at 2. m_showing keeps
    // that from counting as a move, so collect leaves the 3 alone.
    m_level->setValue(f.level);
    m_showing = false;
    m_levelMoved = false;
    // Written after setValue, whose signal may have put the name of the clamped level there: for
    // that account the label names level 3 again.
    m_levelName->setText(LevelNames[size_t(qBound(0, f.level, 3))]);
    m_date->setText(f.lblDate);
    m_passwordExp->setText(f.lblPasswordExp);
    for (QPushButton *b : m_nav)
        b->setEnabled(f.navigationEnabled);
    m_add->setEnabled(f.addEnabled);
    m_delete->setEnabled(f.deleteEnabled);
    m_cancel->setEnabled(f.cancelEnabled);
    m_user->setEnabled(f.userBoxesEnabled);
    m_password->setEnabled(f.userBoxesEnabled);
}

// The number is used as an index, so one outside 0 to 2 leaves the options as they are. The label
// is set separately, since an option that is already checked sends no toggled signal.
void SecurityPage::showAuditFileOptions(int ATRegen)
{
    m_filling = true;
    if (ATRegen >= 0 && ATRegen <= 2)
        m_regen[ATRegen]->setChecked(true);
    m_filling = false;
    m_atFile->setText(m_at.currentFileLabel());
}

// The current file changes from elsewhere too (a new unit, "Create New Log" of another window).
void SecurityPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_atFile->setText(m_at.currentFileLabel());
}

void SecurityPage::setServiceMode(bool on) { m_erase->setVisible(on); }

void SecurityPage::MoveToUser(const QString &name)
{
    m_e.MoveToUser(name);
    // This comes before the focus, because it may enable the password box, and a disabled box
    // cannot take the focus.
    refresh();
    m_password->setFocus();
}

// Builds the slider, the boxes and the default button and loads the first level at the end. The
// editor holds the rights and has to outlive the page; the boxes only show them and pass changes
// on.
UserAccessPage::UserAccessPage(AccessRightsEditor &editor, QWidget *parent) : QWidget(parent), m_e(editor)
{
    setObjectName(QStringLiteral("UserAccess"));
    auto *layout = new QVBoxLayout(this);
    m_level = new LevelSlider(this);
    m_level->setObjectName(QStringLiteral("sldLevel"));
    m_level->setRange(0, 3);
    m_description = new QLabel(this);
    m_description->setObjectName(QStringLiteral("lblUserDescription"));
    m_level->setMaximumWidth(m_level->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 24);
    auto *caption = new QLabel(QStringLiteral("Access level of the rights shown:"), this);
    caption->setBuddy(m_level);
    layout->addWidget(caption);
    layout->addWidget(m_level);
    layout->addWidget(m_description);
    auto *grid = new QGridLayout;
    // All 32 boxes exist, so refresh can fill each index from 0 to 31 without asking how many have
    // a caption; those beyond the captions are hidden.
    for (int i = 0; i < 32; ++i) {
        auto *c = new QCheckBox(i < int(RightsCaptions.size()) ? RightsCaptions[size_t(i)] : QStringLiteral("Close Program"), this);
        c->setObjectName(QStringLiteral("Check1(%1)").arg(i));
        c->setVisible(i < int(RightsCaptions.size()));
        c->installEventFilter(this);
        // Thirteen to a column: box 14 lands in row 1 of the second column, counting rows from 0.
        grid->addWidget(c, i % 13, i / 13);
        m_checks[size_t(i)] = c;
        connect(c, &QCheckBox::toggled, this, [this, i](bool on) {
            if (m_filling)
                return;
            // The editor has the last word. When it keeps a state other than the one clicked, the
            // box is set back, and m_filling stops that setChecked from coming round as a new
            // change.
            const bool kept = m_e.boxChanged(i, on);
            if (kept != on) {
                m_filling = true;
                m_checks[size_t(i)]->setChecked(kept);
                m_filling = false;
            }
        });
    }
    grid->setColumnStretch(2, 1); // the two columns of boxes side by side, the room at the right
    layout->addLayout(grid);
    auto *def = new QPushButton(QStringLiteral("Default Setting"), this);
    def->setObjectName(QStringLiteral("cmdDefaultSetting"));
    layout->addWidget(def, 0, Qt::AlignLeft);
    // Shorter than the window's tallest page: its rows stay together at the top.
    layout->addStretch(1);
    connect(def, &QPushButton::clicked, this, [this] {
        m_e.defaultSetting();
        refresh();
    });
    // refresh sets the slider to the editor's level; when that is the level just chosen, the value
    // does not change and no further signal follows.
    connect(m_level, &QSlider::valueChanged, this, [this](int v) {
        m_e.SelectRightsLevel(v);
        refresh();
    });
    // The slider already stands at 0 and has sent no signal for it, so the first level is selected
    // here by hand.
    m_e.SelectRightsLevel(m_level->value());
    refresh();
}

void UserAccessPage::refresh()
{
    // Each setChecked that changes a box sends toggled, which without the flag would reach the
    // editor as the operator's change.
    m_filling = true;
    m_level->setValue(m_e.level());
    m_description->setText(m_e.description());
    for (int i = 0; i < 32; ++i)
        m_checks[size_t(i)]->setChecked(m_e.box(i));
    m_filling = false;
}

bool UserAccessPage::eventFilter(QObject *watched, QEvent *event)
{
    // A check box toggles on release, so boxPressed reaches the editor before boxChanged does for
    // the same click. The event is passed on afterwards, so the box still reacts to the press.
    if (event->type() == QEvent::MouseButtonPress)
        for (QCheckBox *c : m_checks)
            if (c == watched)
                m_e.boxPressed();
    return QWidget::eventFilter(watched, event);
}

} // namespace kv
