#include "about/about_dialog.h"

#include "about/about_texts.h"
#include "about/registry.h"
#include "about/sys_info.h"
#include "ui/message_box.h"
#include "ui/pictures.h"
#include "ui/qt_text.h"
#include "ui/twips.h"
#include "version/version_info.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>

namespace tavrel {

namespace {

class QtProgramLauncher final : public ProgramLauncher {
public:
    bool StartProgram(const std::string& path) override
    {
        return QProcess::startDetached(QString::fromStdString(path), {});
    }
};

class DialogMessages final : public UserMessages {
public:
    explicit DialogMessages(QWidget* parent) : m_parent(parent) {}
    void ShowMessage(std::string_view title, std::string_view text, std::string_view detail) override
    {
        ShowPlainMessageBox(m_parent, title, text, detail);
    }

private:
    QWidget* m_parent;
};

// Blue as the link is drawn wherever the pointer is not on it.
const QColor kLinkBlue(0, 0, 255);

// Under the pointer the link must stay readable on the dialog: the highlight-text
// colour is white on most light desktops, so the palette's link colour is taken
// instead, made darker than the resting blue so that the change still shows.
QColor LinkUnderPointerColour(const QPalette& palette)
{
    QColor colour = palette.color(QPalette::Link);
    if (colour.lightness() >= kLinkBlue.lightness()) {
        colour = kLinkBlue;
    }
    return colour.darker(170);
}

} // namespace

QPointer<AboutDialog> AboutDialog::s_current;

AboutDialog* AboutDialog::ShowSingle(QWidget* parent)
{
    // A plain pointer from here on: the dialog cannot go away before the return.
    AboutDialog* dialog = s_current.data();
    if (dialog == nullptr) {
        dialog = new AboutDialog(parent);
        s_current = dialog;
        const QRect screen = dialog->screen()->availableGeometry();
        dialog->move(screen.center() - dialog->rect().center());
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return dialog;
}

AboutDialog* AboutDialog::Current()
{
    return s_current;
}

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("frmAbout"));
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);

    const double dpi = logicalDpiY();
    const auto px = [dpi](int twips) { return TwipsToPixels(twips, dpi); };
    const auto place = [&px](QWidget* widget, int left, int top, int width, int height) {
        widget->setGeometry(px(left), px(top), px(width), px(height));
    };

    QFont font = QApplication::font();
    font.setPointSizeF(8.25);
    setFont(font);

    const AboutTexts texts = MakeAboutTexts(kVersionInfo);
    setWindowTitle(QString::fromStdString(texts.windowTitle));
    setWindowIcon(ProgramIcon());
    setFixedSize(px(5730), px(4065));

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("picIcon"));
    place(icon, 240, 240, 480, 480);
    icon->setPixmap(ProgramPicture(QStringLiteral("tavrel"), icon->size(), devicePixelRatioF()));

    auto* logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("picLogo"));
    place(logo, 4080, 120, 1560, 810);
    logo->setPixmap(ProgramPicture(QStringLiteral("tavrel_logo"), logo->size(), devicePixelRatioF()));

    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);

    auto* title = new QLabel(QString::fromStdString(texts.title), this);
    title->setObjectName(QStringLiteral("lblTitle"));
    title->setPalette(black);
    QFont titleFont = font;
    titleFont.setPointSizeF(12.0);
    titleFont.setBold(true);
    title->setFont(titleFont);
    place(title, 1050, 240, 2685, 480);

    auto* version = new QLabel(QString::fromStdString(texts.version), this);
    version->setObjectName(QStringLiteral("lblVersion"));
    place(version, 1050, 780, 2685, 225);

    // Wider than drawn originally: the description lines are set in whatever
    // sans the platform has, and the room beside the logo is free.
    auto* description = new QLabel(QString::fromStdString(texts.description), this);
    description->setObjectName(QStringLiteral("lblDescription"));
    description->setPalette(black);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description->setWordWrap(true);
    place(description, 1050, 1125, 5610 - 1050, 1290);

    auto* sendTo = new QLabel(QStringLiteral("Send comments to:"), this);
    sendTo->setObjectName(QStringLiteral("Label1"));
    sendTo->move(px(1080), px(2520));
    sendTo->adjustSize();

    m_email = new QLabel(QString::fromStdString(texts.mailAddress), this);
    m_email->setObjectName(QStringLiteral("lblEmail"));
    QFont linkFont = font;
    linkFont.setBold(true);
    linkFont.setUnderline(true);
    m_email->setFont(linkFont);
    m_email->setCursor(Qt::PointingHandCursor);
    m_email->setMouseTracking(true);
    m_email->installEventFilter(this);
    place(m_email, 2520, 2520, 2400, 255);
    // Moved right and widened where the platform's font needs more room than drawn.
    const int emailLeft = std::max(m_email->x(), sendTo->geometry().right() + px(60));
    m_email->setGeometry(emailLeft, m_email->y(), std::max(m_email->width(), m_email->sizeHint().width()),
                         m_email->height());
    SetLinkColour(kLinkBlue);

    // The etched separator: a grey line with a white one under it.
    auto* grey = new QFrame(this);
    grey->setObjectName(QStringLiteral("Line1_1"));
    grey->setGeometry(px(90), px(2925), px(5654) - px(90), 1);
    grey->setAutoFillBackground(true);
    QPalette greyPalette = grey->palette();
    greyPalette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    grey->setPalette(greyPalette);
    auto* white = new QFrame(this);
    white->setObjectName(QStringLiteral("Line1_0"));
    white->setGeometry(px(105), px(2940), px(5654) - px(105), 2);
    white->setAutoFillBackground(true);
    QPalette whitePalette = white->palette();
    whitePalette.setColor(QPalette::Window, Qt::white);
    white->setPalette(whitePalette);

    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    ok->setObjectName(QStringLiteral("cmdOK"));
    place(ok, 4245, 3105, 1260, 345);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* sysInfo = new QPushButton(QStringLiteral("&System Info..."), this);
    sysInfo->setObjectName(QStringLiteral("cmdSysInfo"));
    sysInfo->setAutoDefault(false);
    place(sysInfo, 4260, 3555, 1245, 345);
    connect(sysInfo, &QPushButton::clicked, this, &AboutDialog::StartSystemInfo);

    auto* disclaimer = new QLabel(this);
    disclaimer->setObjectName(QStringLiteral("lblDisclaimer"));
    disclaimer->setPalette(black);
    place(disclaimer, 255, 3105, 3870, 825);

    ok->setFocus();
}

void AboutDialog::SetLinkColour(const QColor& colour)
{
    QPalette linkPalette = m_email->palette();
    linkPalette.setColor(QPalette::WindowText, colour);
    m_email->setPalette(linkPalette);
}

void AboutDialog::mouseMoveEvent(QMouseEvent* event)
{
    // Only the dialog's own surface: moves over other controls reach here too.
    if (childAt(event->position().toPoint()) == nullptr) {
        SetLinkColour(kLinkBlue);
    }
    QDialog::mouseMoveEvent(event);
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_email) {
        if (event->type() == QEvent::MouseMove) {
            SetLinkColour(LinkUnderPointerColour(palette()));
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && m_email->rect().contains(mouse->position().toPoint())) {
                OpenMailLink();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void AboutDialog::OpenMailLink()
{
    const std::string address = MailtoUrl(m_email->text().toStdString(), kVersionInfo.productName);
    // What the mail program answers is not examined: no mail program is not a fault here.
    m_openUrl(QUrl(QString::fromStdString(address), QUrl::StrictMode));
}

void AboutDialog::StartSystemInfo()
{
    const std::unique_ptr<Registry> registry = MakeSystemRegistry();
    QtProgramLauncher launcher;
    const SystemFileProbe files;
    DialogMessages messages(this);
    StartSysInfo(*registry, launcher, files, messages);
}

} // namespace tavrel
