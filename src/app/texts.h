// Every text the program shows to the user, in one place: box titles and
// texts, labels, status lines and dialog captions. Console lines are written
// where they happen. Kept exactly as the gauge owner sees them.
#pragma once

#include <QString>

namespace texts {

// The window title; the setup file's name follows the separator, and the
// mark says the setup has changes not saved.
inline const QString WINDOW_TITLE = QStringLiteral("Zorvex Connect");
inline const QString DEMO_WINDOW_TITLE = QStringLiteral("Zorvex Connect (demonstração)");
inline const QString TITLE_FILE_SEPARATOR = QStringLiteral(" - ");
inline const QString TITLE_UNSAVED_MARK = QStringLiteral(" *");

// The link status beside its LED.
inline const QString STATUS_DISCONNECTED = QStringLiteral("Desconectado");
inline const QString STATUS_CONNECTED = QStringLiteral("Conectado");
inline const QString STATUS_CONNECTED_DEMO = QStringLiteral("Conectado (demonstração)");

// The device identity under the form.
inline const QString DEVICE_SOFTWARE_PREFIX = QStringLiteral("Software do aparelho: ");
inline const QString DEVICE_SERIAL_PREFIX = QStringLiteral("Número de série: ");

// The page on show: "Página 2 de 3".
inline const QString PAGE_LABEL = QStringLiteral("Página %1 de %2");

// A slot selector's entry for a PID the vehicle doesn't report.
inline const QString UNSUPPORTED_PID_TOOLTIP = QStringLiteral("PID não suportado pela ECU");

// Box titles shared by several actions.
inline const QString ERROR_TITLE = QStringLiteral("Erro");
inline const QString SUCCESS_TITLE = QStringLiteral("Sucesso");

// An action that needs the gauge, asked for without a link. Some actions
// say it with the full stop, some without.
inline const QString NOT_CONNECTED = QStringLiteral("Dispositivo não conectado");
inline const QString NOT_CONNECTED_SENTENCE = QStringLiteral("Dispositivo não conectado.");

// The About box: the version, then the web site as its own link (%2 twice).
inline const QString ABOUT_TITLE = QStringLiteral("Sobre");
inline const QString ABOUT_TEXT =
    QStringLiteral("<b>Zorvex Connect</b><br>Versão %1<br><br>Desenvolvido por Zorvex Racing"
                   "<br><br><a href='%2'>%2</a>");

// Commands to the gauge and its confirmations.
inline const QString SAVE_PARAMETERS_ERROR_TITLE = QStringLiteral("Erro ao salvar parâmetros");
inline const QString RESET_PIDS_ERROR_TITLE =
    QStringLiteral("Erro ao solicitar reset de PIDs disponíveis");
inline const QString UNKNOWN_ERROR = QStringLiteral("Erro desconhecido.");
inline const QString PAGE_COUNT_EMPTY = QStringLiteral("O número de páginas está vazio.");
inline const QString PAGE_COUNT_NOT_INTEGER =
    QStringLiteral("O número de páginas \"%1\" não é um número inteiro.");
inline const QString PAGE_COUNT_OUT_OF_RANGE =
    QStringLiteral("O número de páginas %1 está fora do intervalo aceito.");
inline const QString PAGE_COUNT_ABOVE_MAX =
    QStringLiteral("O número de páginas %1 passa do máximo de %2.");
inline const QString PARAMETERS_SAVED = QStringLiteral("Parâmetros salvos com sucesso!");
inline const QString FORMAT_DONE = QStringLiteral("Formatação concluída com sucesso!");
inline const QString FORMATTING_MEMORY = QStringLiteral("Formatando memória...");

// The busy dialog.
inline const QString SPINNER_TITLE = QStringLiteral("Processando");
inline const QString SPINNER_TEXT = QStringLiteral("Aguarde...");

// The availability masks box.
inline const QString PID_MASKS_NONE_TITLE = QStringLiteral("PIDs Disponíveis");
inline const QString PID_MASKS_NONE = QStringLiteral("Nenhuma máscara OBD recebida da ECU.");
inline const QString PID_MASKS_TITLE = QStringLiteral("🧬 OBD-II PID Masks (HEX)");
inline const QString PID_MASK_LINE = QStringLiteral("%1 = %2");

// Setup files. FILE_FAILURE: the action (FILE_ACTION_*), the file, the reason.
inline const QString ZVCF_FILTER = QStringLiteral("Zorvex Setup (*.zvcf)");
inline const QString OPEN_FILE_TITLE = QStringLiteral("Abrir arquivo");
inline const QString SAVE_AS_TITLE = QStringLiteral("Salvar como");
inline const QString REPLACE_FILE_QUESTION =
    QStringLiteral("O arquivo \"%1\" já existe.\nDeseja substituí-lo?");
inline const QString FILE_ACTION_OPEN = QStringLiteral("abrir");
inline const QString FILE_ACTION_SAVE = QStringLiteral("salvar");
inline const QString FILE_FAILURE = QStringLiteral("Não foi possível %1 o arquivo \"%2\": %3.");
inline const QString UNSAVED_TITLE = QStringLiteral("Alterações não salvas");
inline const QString UNSAVED_QUESTION =
    QStringLiteral("Existem alterações não salvas.\nDeseja salvar antes de sair?");

// The same question before Novo or Abrir replaces the setup on show.
inline const QString UNSAVED_QUESTION_REPLACE =
    QStringLiteral("Existem alterações não salvas.\nDeseja salvar antes de continuar?");

// The owner logo: the picture's file and its framing.
inline const QString SELECT_IMAGE_TITLE = QStringLiteral("Selecionar imagem");
inline const QString IMAGE_FILTER = QStringLiteral("Imagens (*.png *.jpg *.jpeg *.bmp)");
inline const QString CROP_TITLE = QStringLiteral("Recorte circular");
inline const QString CROP_CONFIRM = QStringLiteral("Confirmar");

// The progress dialog of a block transfer; the remaining time follows as
// minutes and seconds, "03:07".
inline const QString SENDING_IMAGE_TITLE = QStringLiteral("Enviando imagem");
inline const QString SENDING_IMAGE = QStringLiteral("Enviando imagem...");
inline const QString REMAINING_TIME = QStringLiteral("\nTempo restante: ");
inline const QString FINISHING = QStringLiteral("Finalizando...");
inline const QString IMAGE_SENT =
    QStringLiteral("Imagem enviada com sucesso.\nClique em OK para continuar.");

// Firmware: the release check, its download and the flash over the link.
inline const QString UPDATE_AVAILABLE_TITLE = QStringLiteral("Atualização disponível");
inline const QString UPDATE_QUESTION =
    QStringLiteral("Há uma versão de firmware disponível (%1).\n\nDeseja atualizar agora?");
inline const QString INVALID_FIRMWARE_URL = QStringLiteral("URL de firmware inválida.");
inline const QString DOWNLOADING_TITLE = QStringLiteral("Baixando firmware");
inline const QString DOWNLOADING = QStringLiteral("Baixando firmware...");
inline const QString FLASHING_TITLE = QStringLiteral("Gravando firmware");
inline const QString FIRMWARE_NOT_LOADED = QStringLiteral("Firmware não carregado.");

// The DFU update.
inline const QString DFU_TITLE = QStringLiteral("DFU");
inline const QString DFU_ERROR_TITLE = QStringLiteral("Erro DFU");
inline const QString DFU_PROGRESS_TITLE = QStringLiteral("Atualizando firmware");
inline const QString DFU_DONE = QStringLiteral("Firmware atualizado com sucesso.");
inline const QString DFU_DEMO =
    QStringLiteral("Demonstração: o medidor simulado não tem carregador de inicialização "
                   "(DFU), por isso nada foi enviado. Com um medidor de verdade, BOOT o "
                   "reinicia no carregador e grava nele o firmware mais recente com o "
                   "dfu-util.");

} // namespace texts
