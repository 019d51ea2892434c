// Memória → Alterar foto's dialogs, answered as a user picks a picture: the
// file in the file dialog, then Confirmar in the crop dialog.
#pragma once

#include "app/photo_crop_dialog.h"
#include "support/dialog_answerer.h"

#include <QByteArray>
#include <QPushButton>
#include <QString>

#include <functional>
#include <optional>

// Queues the answers that pick the picture at `path` and confirm it as the
// crop dialog frames it, or as `before_confirm` (run on the dialog first)
// leaves it; `framed`, when given, gets the logo image the dialog hands out.
inline void push_picture(DialogAnswerer& answerer, const QString& path,
                         std::optional<QByteArray>* framed = nullptr,
                         std::function<void(CropDialog&)> before_confirm = {}) {
    answerer.push_file(path);
    answerer.push_action(QStringLiteral("CropDialog"),
                         [framed, before_confirm = std::move(before_confirm)](QDialog* dialog) {
                             auto* crop = static_cast<CropDialog*>(dialog);
                             if (before_confirm)
                                 before_confirm(*crop);
                             crop->btn_ok->click();
                             if (framed)
                                 *framed = crop->get_rgb565_buffer();
                         });
}
