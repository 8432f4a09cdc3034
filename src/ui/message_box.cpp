/*
 * Builds the box on the stack and blocks in exec until it is closed; an empty detail adds no
 * informative text.
 */
#include "ui/message_box.h"

#include "ui/qt_text.h"

#include <QMessageBox>

namespace tavrel {

void ShowPlainMessageBox(QWidget* parent, std::string_view title, std::string_view text, std::string_view detail)
{
    QMessageBox box(QMessageBox::NoIcon, ToQString(title), ToQString(text), QMessageBox::Ok, parent);
    if (!detail.empty()) {
        box.setInformativeText(ToQString(detail));
    }
    box.exec();
}

} // namespace tavrel
