/*
 * Opens a critical message box that does not block its caller.
 */
#include "ui/ErrorBox.h"

#include <QMessageBox>

namespace quillvoce {

void showErrorBox(const QString& sentence) {
    auto* box =
        new QMessageBox(QMessageBox::Critical, QStringLiteral("Quillvoce"), sentence, QMessageBox::Ok);
    // The box has no parent and nobody keeps its pointer, so closing it is what frees it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

} // namespace quillvoce
