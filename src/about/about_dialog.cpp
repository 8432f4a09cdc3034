#include "about/about_dialog.h"

#include "about/about_texts.h"
#include "about/registry.h"
#include "about/sys_info.h"
#include "form/form.h"
#include "ui/colour_line.h"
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

#include <string_view>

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
const QColor kLinkBlue(QRgb{form::kLinkBlue});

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

// The control's description; the widget takes its name.
const form::ControlSpec& Described(QObject* object, std::string_view name)
{
    const form::ControlSpec& control = form::AboutControl(name);
    object->setObjectName(ToQString(control.name));
    return control;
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

AboutDialog* AboutDialog::Current() { return s_current; }

AboutDialog::AboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      m_openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); })
{
    const form::ControlSpec& dialog = Described(this, "frmAbout");
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);

    const double dpi = logicalDpiY();
    const auto px = [dpi](int twips) { return TwipsToPixels(twips, dpi); };
    const auto place = [&px](QWidget* widget, const form::TwipsRect& drawn) {
        widget->setGeometry(px(drawn.left), px(drawn.top), px(drawn.width), px(drawn.height));
    };

    QFont font = QApplication::font();
    font.setPointSizeF(8.25);
    setFont(font);

    // The texts come from the version; the drawn captions were placeholders.
    const AboutTexts texts = MakeAboutTexts(kVersionInfo);
    setWindowTitle(QString::fromStdString(texts.windowTitle));
    setWindowIcon(ProgramIcon());
    setFixedSize(px(dialog.rect.width), px(dialog.rect.height));

    auto* icon = new QLabel(this);
    place(icon, Described(icon, "picIcon").rect);
    icon->setPixmap(ProgramPicture(QStringLiteral("tavrel"), icon->size(), devicePixelRatioF()));

    auto* logo = new QLabel(this);
    place(logo, Described(logo, "picLogo").rect);
    logo->setPixmap(ProgramPicture(QStringLiteral("tavrel_logo"), logo->size(), devicePixelRatioF()));

    QPalette black = palette();
    black.setColor(QPalette::WindowText, Qt::black);

    auto* title = new QLabel(QString::fromStdString(texts.title), this);
    const form::ControlSpec& titleSpec = Described(title, "lblTitle");
    title->setPalette(black);
    QFont titleFont = font;
    titleFont.setPointSizeF(12.0);
    titleFont.setBold(true);
    title->setFont(titleFont);
    place(title, titleSpec.rect);

    auto* version = new QLabel(QString::fromStdString(texts.version), this);
    place(version, Described(version, "lblVersion").rect);

    // Wider than drawn originally: the description lines are set in whatever
    // sans the platform has, and the room beside the logo is free.
    auto* description = new QLabel(QString::fromStdString(texts.description), this);
    form::TwipsRect descriptionRect = Described(description, "lblDescription").rect;
    descriptionRect.width = form::kAboutDescriptionRight - descriptionRect.left;
    description->setPalette(black);
    description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    description->setWordWrap(true);
    place(description, descriptionRect);

    auto* sendTo = new QLabel(this);
    const form::ControlSpec& sendToSpec = Described(sendTo, "Label1");
    sendTo->setText(ToQString(sendToSpec.caption));
    sendTo->move(px(sendToSpec.rect.left), px(sendToSpec.rect.top));
    sendTo->adjustSize();

    m_email = new QLabel(QString::fromStdString(texts.mailAddress), this);
    const form::ControlSpec& email = Described(m_email, "lblEmail");
    QFont linkFont = font;
    linkFont.setBold(email.font.bold);
    linkFont.setUnderline(email.font.underline);
    m_email->setFont(linkFont);
    m_email->setCursor(Qt::PointingHandCursor);
    m_email->setMouseTracking(true);
    m_email->installEventFilter(this);
    place(m_email, email.rect);
    // Moved right and widened where the platform's font needs more room than drawn.
    const int emailLeft = std::max(m_email->x(), sendTo->geometry().right() + px(60));
    m_email->setGeometry(emailLeft, m_email->y(), std::max(m_email->width(), m_email->sizeHint().width()),
                         m_email->height());
    SetLinkColour(kLinkBlue);

    // The etched separator: a grey line with a white one under it, 1 and 2
    // pixels thick. Each ends where drawn, whatever its start rounds to.
    const auto line = [this, &px](std::string_view name, int thickness, unsigned rgb) {
        const form::TwipsRect drawn = form::AboutControl(name).rect;
        Described(AddColourLine(
                      this,
                      QRect(px(drawn.left), px(drawn.top), px(drawn.left + drawn.width) - px(drawn.left), thickness),
                      rgb),
                  name);
    };
    line("Line1_1", 1, form::kEtchGrey);
    line("Line1_0", 2, form::kEtchWhite);

    auto* ok = new QPushButton(this);
    const form::ControlSpec& okSpec = Described(ok, "cmdOK");
    ok->setText(ToQString(okSpec.caption));
    place(ok, okSpec.rect);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* sysInfo = new QPushButton(this);
    const form::ControlSpec& sysInfoSpec = Described(sysInfo, "cmdSysInfo");
    sysInfo->setText(ToQString(sysInfoSpec.caption));
    // Enter presses it while it has the focus; elsewhere Enter is OK's.
    sysInfo->setAutoDefault(true);
    place(sysInfo, sysInfoSpec.rect);
    connect(sysInfo, &QPushButton::clicked, this, &AboutDialog::StartSystemInfo);

    auto* disclaimer = new QLabel(this);
    disclaimer->setPalette(black);
    place(disclaimer, Described(disclaimer, "lblDisclaimer").rect);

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
