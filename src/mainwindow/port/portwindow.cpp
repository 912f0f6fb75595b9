#include "mainwindow/port/portwindow.h"
#include "link/formnames.h"
#include "link/services.h"
#include "platform/eventpump.h"
#include "windows/inputgate.h"
#include "windows/windowlife.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kv {

namespace {

QLabel *whiteLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return l;
}

} // namespace

PortWindow::PortWindow(PortSelector::Parts parts, QWidget *owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(formName(form::Port));
    setWindowTitle(QStringLiteral("Select Port"));
    // 4290 x 5835 twips.
    setFixedSize(286, 389);
    setAutoFillBackground(true);
    QPalette pal = palette();
    QLinearGradient grad(0, 0, 0, 389);
    grad.setColorAt(0, QColor(0x1e, 0x3a, 0x5f));
    grad.setColorAt(1, QColor(0x0b, 0x16, 0x26));
    pal.setBrush(QPalette::Window, grad);
    setPalette(pal);

    m_list1 = new QListWidget(this);
    m_list1->setObjectName(QStringLiteral("List1"));
    m_list2 = new QListWidget(this);
    m_list2->setObjectName(QStringLiteral("List2"));
    m_chkChoose = new QCheckBox(this);
    m_chkChoose->setObjectName(QStringLiteral("chkChoose"));
    m_chkChoose->setToolTip(QStringLiteral("Search IP addresses in a different range."));
    // The caption on its own line and the address boxes under it: side by side they do not fit
    // the window's width, and the boxes would cover the caption.
    auto *captionRow = new QHBoxLayout;
    captionRow->setSpacing(2);
    captionRow->addWidget(m_chkChoose);
    QLabel *caption = whiteLabel(QStringLiteral("Additional network:"), this);
    caption->setObjectName(QStringLiteral("lblChoose"));
    caption->setMinimumWidth(caption->sizeHint().width());
    captionRow->addWidget(caption);
    captionRow->addStretch();
    auto *row = new QHBoxLayout;
    row->setSpacing(2);
    row->addSpacing(m_chkChoose->sizeHint().width() + 2);
    for (int i = 0; i < 4; ++i) {
        m_ip[i] = new QLineEdit(this);
        m_ip[i]->setObjectName(QStringLiteral("txtIP%1").arg(i + 1));
        m_ip[i]->setFixedWidth(m_ip[i]->fontMetrics().horizontalAdvance(QStringLiteral("888")) + 10);
        m_ip[i]->setMaxLength(3);
        m_ip[i]->setToolTip(QStringLiteral("Enter IP Subnet"));
        row->addWidget(m_ip[i]);
        if (i < 3) {
            m_dots[i] = whiteLabel(QStringLiteral(" ."), this);
            row->addWidget(m_dots[i]);
            const int box = i;
            connect(m_ip[i], &QLineEdit::textEdited, this, [this, box](const QString &t) { m_selector->setIp(box, t); });
        }
    }
    m_ip[3]->setText(QStringLiteral("xxx"));
    m_ip[3]->setEnabled(false);
    m_ip[3]->setToolTip(QString());
    row->addStretch();

    m_refresh = new QPushButton(QStringLiteral("&Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("cmdRefresh"));
    m_ok = new QPushButton(QStringLiteral("&Ok"), this);
    m_ok->setObjectName(QStringLiteral("cmdOk"));
    m_cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cmdCancel"));
    for (QPushButton *b : {m_refresh, m_ok, m_cancel})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_refresh);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *top = new QVBoxLayout(this);
    top->addWidget(whiteLabel(QStringLiteral("Available RS-232 Ports"), this));
    top->addWidget(m_list1);
    top->addWidget(whiteLabel(QStringLiteral("Available IP Addresses"), this));
    top->addWidget(m_list2);
    top->addLayout(captionRow);
    top->addLayout(row);
    top->addLayout(buttons);

    m_selector = std::make_unique<PortSelector>(std::move(parts), *this);
    // Its scans and closes open, probe and put back ports.
    InputGate::changesTheLink(this);

    connect(m_list1, &QListWidget::currentRowChanged, this,
            [this](int r) { m_selector->select(PortSelector::SerialList, r); });
    connect(m_list2, &QListWidget::currentRowChanged, this,
            [this](int r) { m_selector->select(PortSelector::NetworkList, r); });
    // A choice stops the scan at once, and is an action that changes the unit: given once the
    // scan has let go of the link, queued, not run inside the list's or button's own handling, nor
    // inside an exchange, and between two cycles; one given after Cancel or the close box is
    // dropped with the window.
    const auto choose = [this](PortSelector::ListId list, int r) {
        m_selector->afterScan([this, list, r] {
            EventPump::personGives(this, [this, list, r] {
                const WindowHandler handler(this);
                if (!handler.stopped())
                    m_selector->doubleClick(list, r);
            }, {.betweenCycles = true, .waitsItsTurn = true});
        });
    };
    connect(m_list1, &QListWidget::itemDoubleClicked, this,
            [this, choose](QListWidgetItem *item) { choose(PortSelector::SerialList, m_list1->row(item)); });
    connect(m_list2, &QListWidget::itemDoubleClicked, this,
            [this, choose](QListWidgetItem *item) { choose(PortSelector::NetworkList, m_list2->row(item)); });
    m_list1->viewport()->installEventFilter(this);
    m_list2->viewport()->installEventFilter(this);
    connect(m_chkChoose, &QCheckBox::clicked, this, [this](bool on) { m_selector->chooseClicked(on); });
    connect(m_ok, &QPushButton::clicked, this, [this] {
        // The line chosen is the one selected when OK was pressed.
        const int serial = m_selector->selected1(), network = m_selector->selected2();
        m_selector->afterScan([this, serial, network] {
            EventPump::personGives(this, [this, serial, network] {
                m_selector->select(PortSelector::SerialList, serial);
                m_selector->select(PortSelector::NetworkList, network);
                m_selector->ok();
            }, {.betweenCycles = true, .waitsItsTurn = true});
        });
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_selector->cancel(); });
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_selector->refresh(); });
    refreshView();
}

PortWindow::~PortWindow() = default;

void PortWindow::fillList(QListWidget *list, const QStringList &lines, int selected)
{
    const QSignalBlocker block(list);
    // The lines the list already shows stay its items, their texts brought up to date: a list made
    // anew each time the scan adds a line would drop the line a person has just pressed, and the
    // second click of their double click would then choose nothing.
    const int keep = std::min(list->count(), int(lines.size()));
    for (int i = 0; i < keep; ++i)
        if (list->item(i)->text() != lines[i])
            list->item(i)->setText(lines[i]);
    while (list->count() > lines.size())
        delete list->takeItem(list->count() - 1);
    for (int i = keep; i < lines.size(); ++i)
        list->addItem(lines[i]);
    if (selected >= 0 && selected < list->count()) {
        list->setCurrentRow(selected);
    } else {
        list->clearSelection();
        list->setCurrentRow(-1);
    }
}

void PortWindow::refreshView()
{
    fillList(m_list1, m_selector->list1(), m_selector->selected1());
    fillList(m_list2, m_selector->list2(), m_selector->selected2());
    const bool choose = m_selector->choose();
    m_chkChoose->setChecked(choose);
    for (int i = 0; i < 3; ++i) {
        if (m_ip[i]->text() != m_selector->ip(i))
            m_ip[i]->setText(m_selector->ip(i));
        m_ip[i]->setVisible(choose);
        m_dots[i]->setVisible(choose);
    }
    m_ip[3]->setVisible(choose);
}

void PortWindow::showView()
{
    if (!isVisible())
        show();
}

void PortWindow::hideView() { hide(); }

void PortWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    // The scan runs once the window is up, from the event loop, not inside show(), and between
    // two cycles (the window changes the link). One of the window's handlers: its Cancel, Esc and
    // close box act at the scan's next probe. Shown again before it ran, the latest showing scans;
    // closed before it ran (Cancel given in the cycle), none.
    const int showing = ++m_showings;
    queueOwnWork(this, [this, showing] {
        if (showing != m_showings || !isVisible() || m_selector->scanning())
            return;
        // Shown again after a close: what the last showing chose or stopped is over.
        m_selector->reopen();
        m_selector->load();
    });
}

void PortWindow::closeEvent(QCloseEvent *event)
{
    m_selector->closeRequest();
    event->accept();
}

bool PortWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        if (watched == m_list1->viewport())
            m_selector->mouseDown(PortSelector::SerialList);
        else if (watched == m_list2->viewport())
            m_selector->mouseDown(PortSelector::NetworkList);
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kv
