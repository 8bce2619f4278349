/*
 * Builds the non-modal, self-deleting proxy login dialog. Give emits loginGiven and disables OK
 * until the owner answers. ShowRefused shows the warning, enables OK again and asks only for the
 * password.
 */
#include "app/console/proxy_login_dialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kesmora {

ProxyLoginDialog::ProxyLoginDialog(const QString& proxyHost, QWidget* parent)
    : QDialog(parent), refused_(new QLabel(this)), user_(new QLineEdit(this)),
      password_(new QLineEdit(this)), ok_(nullptr) {
    // Deleted on close, so owners must not keep its pointer after it closes.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(QString::fromUtf8("代理服务器身份验证"));
    auto* text = new QLabel(
        QString::fromUtf8("代理服务器 %1 要求输入用户名和密码才能连接客服系统。").arg(proxyHost),
        this);
    // The host comes from the network configuration: shown as text, never as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    refused_->setText(QString::fromUtf8("用户名或密码不正确，请重新输入。"));
    refused_->setStyleSheet(QStringLiteral("color: #c62828;"));
    refused_->hide();
    password_->setEchoMode(QLineEdit::Password);
    auto* fields = new QFormLayout;
    fields->addRow(QString::fromUtf8("用户名："), user_);
    fields->addRow(QString::fromUtf8("密码："), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // Kept so that Give and ShowRefused can disable and enable OK while a pair is being checked.
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setText(QString::fromUtf8("确定"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("取消"));
    // Accepted is routed to Give rather than accept(), so the dialog stays open until its owner
    // answers.
    connect(buttons, &QDialogButtonBox::accepted, this, &ProxyLoginDialog::Give);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(refused_);
    layout->addLayout(fields);
    layout->addWidget(buttons);
    setMinimumWidth(360);
}

void ProxyLoginDialog::ShowRefused(const QString& user) {
    refused_->show();
    ok_->setEnabled(true);
    user_->setText(user);
    password_->clear();
    password_->setFocus();
}

void ProxyLoginDialog::Present() {
    show();
    raise();
    activateWindow();
}

void ProxyLoginDialog::Give() {
    // An empty user name is not sent; focus returns to the field with no message.
    if (user_->text().isEmpty()) {
        user_->setFocus();
        return;
    }
    // Disabling OK keeps a second pair from being sent while the first is being checked.
    ok_->setEnabled(false);
    emit loginGiven(ProxyLogin{user_->text(), password_->text()});
}

} // namespace kesmora
