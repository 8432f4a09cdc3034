/*
 * Opens the real About dialog through Qt Test and checks what a user sees and does: the version
 * texts, the closing keys, the mail link and the system information button. Each test makes its
 * own owner widget, gets the dialog from ShowSingle and reaches the controls by object name, so
 * those names are part of what is tested. The current dialog and the PATH variable belong to the
 * whole process, so a test lets its dialog be destroyed, and puts back a changed PATH, before the
 * next test starts.
 */
#include "about/about_dialog.h"
#include "base/version_label.h"
#include "support/message_box_watcher.h"
#include "version/version_info.h"

#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace tavrel {

// Qt Test runs each private slot as a test of its own; the helpers stand in the plain private
// section so that they are not run as tests.
class AboutDialogTest : public QObject {
    Q_OBJECT

private:
    // Searches all descendants and gives null when no QLabel has that name, so the name must match
    // the dialog's exactly.
    static QLabel* Label(QWidget* dialog, const char* name) { return dialog->findChild<QLabel*>(name); }

    // The contrast of two colours as readability guidelines measure it (1 to 21).
    static double ContrastRatio(const QColor& a, const QColor& b)
    {
        // Undoes the screen's gamma for each channel and weighs the results; the weights add up to
        // 1, so white gives 1, black 0 and pure blue 0.0722.
        const auto luminance = [](const QColor& c) {
            const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
        };
        const double la = luminance(a);
        const double lb = luminance(b);
        // Lighter over darker, so the order of the arguments does not matter. Black and white give
        // 1.05 / 0.05 = 21, equal colours 1.
        return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
    }

    // Presses OK and waits for the object's destruction: the QPointer turns null only then, so a
    // dialog that was merely hidden fails here.
    static void CloseAndWait(AboutDialog* dialog)
    {
        QPointer<AboutDialog> watched(dialog);
        dialog->findChild<QPushButton*>("cmdOK")->click();
        QTRY_VERIFY(watched.isNull());
    }

private slots:
    void opensOnceAndShowsTheVersionTexts()
    {
        QWidget owner;
        AboutDialog* first = AboutDialog::ShowSingle(&owner);
        // The second request must hand back the open dialog; the child count below also rules out
        // a second one made unseen.
        AboutDialog* second = AboutDialog::ShowSingle(&owner);
        QCOMPARE(second, first);
        QCOMPARE(owner.findChildren<AboutDialog*>().size(), 1);
        QVERIFY(first->isVisible());
        QVERIFY(!first->isModal());

        QCOMPARE(first->objectName(), QStringLiteral("frmAbout"));
        QCOMPARE(first->windowTitle(), QStringLiteral("About Tavrel"));
        QCOMPARE(Label(first, "lblTitle")->text(), QStringLiteral("Tavrel"));
        QCOMPARE(
            Label(first, "lblVersion")->text(),
            QString::fromStdString(VersionLabelText(kVersionInfo.major, kVersionInfo.minor, kVersionInfo.revision)));
        // fromUtf8 gets a bare pointer here and reads up to the zero byte, so each version text
        // must end with one.
        const QString expected = QString::fromUtf8(kVersionInfo.fileDescription.data()) + "\n" +
                                 QString::fromUtf8(kVersionInfo.legalCopyright.data()) + "\n" +
                                 QString::fromUtf8(kVersionInfo.companyName.data()) + "\n\n" +
                                 QString::fromUtf8(kVersionInfo.comments.data());
        QCOMPARE(Label(first, "lblDescription")->text(), expected);
        QCOMPARE(Label(first, "Label1")->text(), QStringLiteral("Send comments to:"));
        QCOMPARE(Label(first, "lblEmail")->text(), QString::fromUtf8(kVersionInfo.supportMail.data()));
        QVERIFY(Label(first, "lblDisclaimer")->text().isEmpty());
        QVERIFY(!first->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!first->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // Equal limits leave the user no size to drag to.
        QCOMPARE(first->minimumSize(), first->maximumSize());

        CloseAndWait(first);
        // A pointer kept after the destruction would make the next opening start from a dead
        // dialog.
        QVERIFY(AboutDialog::Current() == nullptr);
    }

    void okAndEscapeUnloadAndTheNextOpeningLoadsAfresh()
    {
        QWidget owner;
        QPointer<AboutDialog> first = AboutDialog::ShowSingle(&owner);
        QTest::keyClick(first, Qt::Key_Escape);
        QTRY_VERIFY(first.isNull());

        AboutDialog* second = AboutDialog::ShowSingle(&owner);
        QVERIFY(second != nullptr);
        auto* ok = second->findChild<QPushButton*>("cmdOK");
        QVERIFY(ok->isDefault());
        QPointer<AboutDialog> watched(second);
        // The key goes to the dialog itself, not to the button, so this passes only if Return
        // reaches the default button.
        QTest::keyClick(second, Qt::Key_Return);
        QTRY_VERIFY(watched.isNull());
    }

    void linkColoursFollowThePointer()
    {
        QWidget owner;
        AboutDialog* dialog = AboutDialog::ShowSingle(&owner);
        // Pointer moves mean little to a window that is not on the screen yet, so the test waits
        // for it first.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QLabel* link = Label(dialog, "lblEmail");
        const QColor blue(0, 0, 255);
        QCOMPARE(link->palette().color(QPalette::WindowText), blue);
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

        // Under the pointer the link turns darker, never to a colour that fades into
        // the dialog (the highlight text is white on light desktops), and keeps its hand.
        QTest::mouseMove(link, link->rect().center());
        QTRY_VERIFY(link->palette().color(QPalette::WindowText) != blue);
        const QColor under = link->palette().color(QPalette::WindowText);
        QVERIFY(under.lightness() < blue.lightness());
        // 4.5 is the contrast that the Web Content Accessibility Guidelines ask of normal text at
        // level AA.
        QVERIFY(ContrastRatio(under, dialog->palette().color(QPalette::Window)) >= 4.5);
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);

        // Over another control nothing changes; over the dialog's own surface the link turns blue.
        QLabel* version = Label(dialog, "lblVersion");
        QTest::mouseMove(version, version->rect().center());
        // That nothing changes cannot be polled for, so pending events get a short fixed time to
        // do their work.
        QTest::qWait(20);
        QCOMPARE(link->palette().color(QPalette::WindowText), under);
        // A point 3 pixels from the left and bottom edges, meant to hit the dialog and none of its
        // controls.
        QTest::mouseMove(dialog, QPoint(3, dialog->height() - 3));
        QTRY_COMPARE(link->palette().color(QPalette::WindowText), blue);
        CloseAndWait(dialog);
    }

    void clickingTheLinkOpensAMailWithTheWholeSubject()
    {
        QWidget owner;
        AboutDialog* dialog = AboutDialog::ShowSingle(&owner);
        std::vector<QUrl> opened;
        // Replaces the opener before the click, so the address is caught here and no mail program
        // starts.
        dialog->SetUrlOpener([&opened](const QUrl& url) { opened.push_back(url); });
        QLabel* link = Label(dialog, "lblEmail");
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());

        QCOMPARE(opened.size(), std::size_t{1});
        const QUrl& url = opened.front();
        QVERIFY2(url.isValid(), qPrintable(url.errorString()));
        QCOMPARE(url.scheme(), QStringLiteral("mailto"));
        QCOMPARE(url.path(), QString::fromUtf8(kVersionInfo.supportMail.data()));
        QCOMPARE(QUrlQuery(url).queryItemValue("subject", QUrl::FullyDecoded),
                 QStringLiteral("Tavrel: Bug Report or comments"));
        CloseAndWait(dialog);
    }

    void systemInfoWithoutAToolSaysItIsUnavailable()
    {
        // With an empty folder as the whole PATH no tool can be found, whatever this machine has
        // installed.
        QTemporaryDir emptyFolder;
        const QByteArray savedPath = qgetenv("PATH");
        qputenv("PATH", emptyFolder.path().toLocal8Bit());

        QWidget owner;
        AboutDialog* dialog = AboutDialog::ShowSingle(&owner);
        test::MessageBoxWatcher watcher;
        // From the keyboard: Enter on the focused button presses it, not OK.
        auto* sysInfo = dialog->findChild<QPushButton*>("cmdSysInfo");
        sysInfo->setFocus();
        QTest::keyClick(sysInfo, Qt::Key_Return);
        // Put back before the first check, because a failing QCOMPARE leaves the function at once
        // and would pass the changed PATH on to later tests.
        qputenv("PATH", savedPath);

        QCOMPARE(watcher.Seen().size(), std::size_t{1});
        const test::SeenMessageBox& box = watcher.Seen().front();
        QCOMPARE(box.title, QStringLiteral("Tavrel"));
        QCOMPARE(box.text, QStringLiteral("System Information Is Unavailable At This Time"));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY2(AboutDialog::Current() == dialog && dialog->isVisible(), "the dialog stays open");
        CloseAndWait(dialog);
    }

    void systemInfoStartsTheToolFoundOnThePath()
    {
        QTemporaryDir folder;
        const QString marker = folder.filePath("started");
        const QString tool = folder.filePath("hardinfo");
        {
            // The inner scope closes the file, so the script is completely on disk before anything
            // runs it.
            QFile script(tool);
            QVERIFY(script.open(QIODevice::WriteOnly));
            script.write(QStringLiteral("#!/bin/sh\necho started > '%1'\n").arg(marker).toUtf8());
        }
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QByteArray savedPath = qgetenv("PATH");
        // The script still works with this PATH: it names /bin/sh in full, and echo is built into
        // the shell.
        qputenv("PATH", folder.path().toLocal8Bit());

        QWidget owner;
        AboutDialog* dialog = AboutDialog::ShowSingle(&owner);
        test::MessageBoxWatcher watcher;
        dialog->findChild<QPushButton*>("cmdSysInfo")->click();
        qputenv("PATH", savedPath);

        // The tool is a process of its own and may write its marker after the click has returned,
        // hence the polling.
        QTRY_VERIFY(QFile::exists(marker));
        QVERIFY(watcher.Seen().empty());
        CloseAndWait(dialog);
    }
};

} // namespace tavrel

// Supplies main with a QApplication; the moc file is included below because the Q_OBJECT class is
// declared in a source file.
QTEST_MAIN(tavrel::AboutDialogTest)
#include "about_dialog_test.moc"
