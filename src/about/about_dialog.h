#pragma once
// frmAbout: the product's name, version and version-information texts, the
// support mail link and the System Info button. Modeless; one at a time.

#include "base/user_messages.h"

#include <QDialog>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <string_view>

class QLabel;
class QPushButton;

namespace tavrel {

class AboutDialog final : public QDialog {
    Q_OBJECT

public:
    // Shows the About dialog: loads a new one when none is open, else shows and
    // raises the open one. The dialog unloads itself when closed.
    static AboutDialog* ShowSingle(QWidget* parent);
    // The open dialog, or nullptr.
    static AboutDialog* Current();

    // Opens the mailto address; by default the desktop's mail program. Tests
    // replace it to see the address.
    using UrlOpener = std::function<void(const QUrl&)>;
    void SetUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit AboutDialog(QWidget* parent);
    void SetLinkColour(const QColor& colour);
    void OpenMailLink();
    void StartSystemInfo();

    static QPointer<AboutDialog> s_current;

    QLabel* m_email = nullptr;
    UrlOpener m_openUrl;
};

} // namespace tavrel
