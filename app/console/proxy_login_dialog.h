// The question for a proxy's user name and password. It is not modal: its window's
// tiles, the tray and notifications go on while it waits. 确定 hands the pair over and
// waits for Refused() or for its owner to close it; 取消, Esc and the close button reject
// it. It deletes itself once closed.
#pragma once

#include "app/console/proxy_keyring.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kesmora {

class ProxyLoginDialog : public QDialog {
    Q_OBJECT
public:
    // Asks for the credentials of `proxyHost`, shown in the text.
    ProxyLoginDialog(const QString& proxyHost, QWidget* parent);

    // Says that the last pair, given for `user`, was refused: the user name stays, the
    // password is asked for again.
    void ShowRefused(const QString& user);

    // Puts the dialog up (not modal) and in front.
    void Present();

signals:
    // 确定 with a user name; the dialog stays up, its 确定 disabled, until answered.
    void loginGiven(const ProxyLogin& login);

private:
    void Give();

    QLabel* refused_;
    QLineEdit* user_;
    QLineEdit* password_;
    QPushButton* ok_;
};

} // namespace kesmora
