/*
 * Puts up a small window of fixed size with the program's title, version and purpose. The strings
 * are composed by aboutTexts from the year it is given, so they can be had without a window; the
 * dialog passes the current year and lays them out on a white panel above its two buttons.
 */
#include "mainwindow/aboutdialog.h"
#include "link/formnames.h"
#include "platform/uistyle.h"

#include "platform/appinfo.h"
#include "platform/dialogs.h"
#include "platform/msgbox.h"
#include "mainwindow/statusicons.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv {

AboutTexts aboutTexts(int year)
{
    const QString title = QString::fromLatin1(AppTitle);
    AboutTexts t;
    t.caption = QStringLiteral("About ") + title;
    t.title = title;
    // Each arg fills the lowest marker still open, so the order of the calls is the order of the
    // numbers: 4, 2 and 1 give "Version 4.2.1".
    t.version = QStringLiteral("Version %1.%2.%3").arg(AppVersionMajor).arg(AppVersionMinor).arg(AppVersionPatch);
    t.description = QStringLiteral("This software is designed solely for interface to Kelm machines equipped with "
                                   "a Tavik (tm) using RS232 Serial communication.")
        + QStringLiteral("\n\nCopyright (c) %1 Kelm. All rights reserved.").arg(year);
    return t;
}


AboutDialog::AboutDialog(Dialogs &dialogs, QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_dialogs(dialogs)
{
    setObjectName(formName(form::About));
    // Closing deletes the dialog, so it has to be created with new and a pointer kept to it goes
    // stale on close.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    const AboutTexts t = aboutTexts(QDate::currentDate().year());
    setWindowTitle(t.caption);

    auto *panel = new QWidget(this);
    // A plain child widget does not paint its background by itself; without this the white set
    // below would not show.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, Qt::white);
    panel->setPalette(pal);

    auto *picture = new QLabel(panel);
    picture->setObjectName(QStringLiteral("picIcon"));
    picture->setPixmap(chamberPicture(64));

    auto *lblTitle = new QLabel(t.title, panel);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    lblTitle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lblTitle->setFont(sansFont(8.25, true));

    auto *lblVersion = new QLabel(t.version, panel);
    lblVersion->setObjectName(QStringLiteral("lblVersion"));
    lblVersion->setFont(sansFont(12, true));
    lblVersion->setToolTip(QStringLiteral("Updated 03/27/2014"));

    auto *lblDescription = new QLabel(t.description, panel);
    lblDescription->setObjectName(QStringLiteral("lblDescription"));
    lblDescription->setAlignment(Qt::AlignCenter);
    lblDescription->setWordWrap(true);
    QPalette dp = lblDescription->palette();
    dp.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
    lblDescription->setPalette(dp);

    // The buttons belong to the dialog and not to the panel, so they stand below the white area.
    auto *cmdOK = new QPushButton(QStringLiteral("OK"), this);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    // Return closes the dialog.
    cmdOK->setDefault(true);
    auto *cmdSysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    cmdSysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    connect(cmdOK, &QPushButton::clicked, this, &QWidget::close);
    connect(cmdSysInfo, &QPushButton::clicked, this, &AboutDialog::StartSysInfo);

    auto *head = new QHBoxLayout;
    head->addWidget(picture);
    auto *names = new QVBoxLayout;
    names->addWidget(lblTitle);
    names->addWidget(lblVersion);
    head->addLayout(names, 1);
    auto *panelLayout = new QVBoxLayout(panel);
    panelLayout->addLayout(head);
    panelLayout->addWidget(lblDescription);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdSysInfo);
    auto *outer = new QVBoxLayout(this);
    outer->addWidget(panel);
    outer->addLayout(buttons);
    // The width comes first: the description wraps, so its height depends on it. adjustSize then
    // finds the height, and the last call freezes the result.
    setFixedWidth(420);
    adjustSize();
    setFixedSize(size());
}

void AboutDialog::StartSysInfo()
{
    // This platform has no system-information tool to start.
    MsgBox(m_dialogs, QStringLiteral("System Information Is Unavailable At This Time"));
}

} // namespace kv
