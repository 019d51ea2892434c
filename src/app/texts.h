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

// The gauge's port found but refused to this user: the port (%1), and the
// permission hint below it.
inline const QString DEVICE_ACCESS_TITLE = QStringLiteral("Sem acesso ao aparelho");
inline const QString DEVICE_ACCESS_REFUSED =
    QStringLiteral("O aparelho foi encontrado em %1, mas este usuário não tem permissão para "
                   "abrir a porta.");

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

// A Save refused for the number fields it can't read: the first line, then
// one line per field (its caption, and the text as typed).
inline const QString SAVE_FIELDS_REFUSED =
    QStringLiteral("Nada foi enviado ao aparelho. Corrija estes campos:");
inline const QString FIELD_EMPTY = QStringLiteral("%1: vazio");
inline const QString FIELD_NOT_WHOLE_NUMBER =
    QStringLiteral("%1: \"%2\" não é um número inteiro (ex.: 6500)");
inline const QString FIELD_NOT_NUMBER = QStringLiteral("%1: \"%2\" não é um número (ex.: 1,5)");
inline const QString CAPTION_RPM_SHIFTLIGHT = QStringLiteral("RPM ShiftLight");
inline const QString CAPTION_TURBO_PRESS_ALERT = QStringLiteral("Alerta pressão de turbo");
inline const QString CAPTION_HALLMETER_RICH = QStringLiteral("Hallmeter mistura rica");
inline const QString CAPTION_HALLMETER_LEAN = QStringLiteral("Hallmeter mistura pobre");
// The other captions of the form, as the window shows them.
inline const QString CAPTION_ZERO_PEAK_TURBO = QStringLiteral("Zerar pico de turbo ao ligar");
inline const QString CAPTION_BLINK_SHIFTLIGHT = QStringLiteral("Shiftlight piscante");
inline const QString CAPTION_FLEX_SENSOR = QStringLiteral("Sensor flex presente");
inline const QString CAPTION_BOOST_SENSOR = QStringLiteral("Sensor boost presente");
inline const QString CAPTION_BOOST_3BAR = QStringLiteral("Sensor 3bar");
inline const QString CAPTION_BOOST_5BAR = QStringLiteral("Sensor 5bar");
inline const QString CAPTION_BOOST_X300 = QStringLiteral("Sensor X300");
inline const QString CAPTION_PAGES_NUMBER = QStringLiteral("Páginas");
inline const QString CAPTION_ARC = QStringLiteral("Arco");
inline const QString CAPTION_MAIN = QStringLiteral("Principal");

// The question before a Read from the gauge replaces the window's work: the
// differences, one line each ("Alerta pressão de turbo: 1.50 na janela, 2.00
// no aparelho"; a page's slot as "Página 1, Arco"), the lines beyond the
// first few under the box's details, and the two answers.
inline const QString READ_QUESTION_TITLE = QStringLiteral("Valores diferentes no aparelho");
inline const QString READ_QUESTION =
    QStringLiteral("O aparelho conectado tem valores diferentes dos da janela:");
inline const QString READ_QUESTION_MORE =
    QStringLiteral("… e mais %1 diferenças (em Mostrar detalhes).");
inline const QString READ_QUESTION_CHOICE =
    QStringLiteral("Manter os valores da janela, para gravá-los no aparelho com Configurar "
                   "Parâmetros, ou carregar os valores do aparelho na janela?");
inline const QString READ_QUESTION_KEEP = QStringLiteral("Manter os da janela");
inline const QString READ_QUESTION_LOAD = QStringLiteral("Carregar do aparelho");
inline const QString DIFFERENCE_LINE = QStringLiteral("%1: %2 na janela, %3 no aparelho");
inline const QString PAGE_SLOT_CAPTION = QStringLiteral("Página %1, %2");
inline const QString VALUE_EMPTY = QStringLiteral("(vazio)");
inline const QString VALUE_CHECKED = QStringLiteral("marcado");
inline const QString VALUE_UNCHECKED = QStringLiteral("desmarcado");
inline const QString VALUE_NONE = QStringLiteral("nenhum");
inline const QString VALUE_UNKNOWN_PID = QStringLiteral("PID %1");

// The question before the memory format.
inline const QString FORMAT_QUESTION_TITLE = QStringLiteral("Formatar memória");
inline const QString FORMAT_QUESTION =
    QStringLiteral("Formatar a memória apaga tudo o que está gravado no aparelho: os "
                   "parâmetros, as páginas de tela, a foto do logotipo e a lista de PIDs do "
                   "veículo. Isso não pode ser desfeito.\n\nDeseja formatar a memória agora?");
// A command the gauge never confirmed: why (%1: what was asked), then what
// that may mean, on a line of its own.
inline const QString UNCONFIRMED_TITLE = QStringLiteral("Sem confirmação do aparelho");
inline const QString UNCONFIRMED_IN_TIME = QStringLiteral("O aparelho não confirmou %1.");
inline const QString UNCONFIRMED_LINK_CLOSED =
    QStringLiteral("A conexão com o aparelho foi encerrada antes de ele confirmar %1.");
inline const QString UNCONFIRMED_SAVE = QStringLiteral("a gravação dos parâmetros");
inline const QString UNCONFIRMED_SAVE_EFFECT =
    QStringLiteral("Os valores podem não ter sido gravados.");
inline const QString UNCONFIRMED_PID_RESET = QStringLiteral("o reset dos PIDs disponíveis");
inline const QString UNCONFIRMED_PID_RESET_EFFECT =
    QStringLiteral("A lista de PIDs pode não ter sido redefinida.");
inline const QString UNCONFIRMED_FORMAT = QStringLiteral("a formatação da memória");
inline const QString UNCONFIRMED_FORMAT_EFFECT =
    QStringLiteral("A memória pode não ter sido formatada.");

// The busy dialog.
inline const QString SPINNER_TITLE = QStringLiteral("Processando");
inline const QString SPINNER_TEXT = QStringLiteral("Aguarde...");

// The availability masks box.
inline const QString PID_MASKS_NONE_TITLE = QStringLiteral("PIDs Disponíveis");
inline const QString PID_MASKS_NONE = QStringLiteral("Nenhuma máscara OBD recebida da ECU.");
inline const QString PID_MASKS_TITLE = QStringLiteral("🧬 OBD-II PID Masks (HEX)");
inline const QString PID_MASK_LINE = QStringLiteral("%1 = %2");

// Setup files. FILE_FAILURE: the action (FILE_ACTION_*), the file, the reason.
inline const QString ZVCF_FILTER = QStringLiteral("Configuração Zorvex (*.zvcf)");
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
// A picture that can't be framed: the file (%1) and why (one of the
// PICTURE_* reasons below).
inline const QString PICTURE_REFUSED =
    QStringLiteral("Não foi possível abrir a imagem \"%1\": %2.");
inline const QString PICTURE_MISSING = QStringLiteral("o arquivo não existe");
inline const QString PICTURE_NO_PERMISSION =
    QStringLiteral("este usuário não tem permissão para ler o arquivo");
inline const QString PICTURE_NOT_REGULAR = QStringLiteral("não é um arquivo comum");
inline const QString PICTURE_UNREADABLE = QStringLiteral("não foi possível ler o arquivo");
inline const QString PICTURE_NOT_A_PICTURE =
    QStringLiteral("o arquivo não é uma imagem PNG, JPEG ou BMP");
inline const QString PICTURE_DAMAGED = QStringLiteral("a imagem está danificada ou incompleta");
inline const QString PICTURE_TOO_LARGE = QStringLiteral("a imagem é grande demais para ser lida");
inline const QString CROP_TITLE = QStringLiteral("Recorte circular");
inline const QString CROP_CONFIRM = QStringLiteral("Confirmar");
inline const QString CROP_CANCEL = QStringLiteral("Cancelar");
// Under the picture: how to frame it.
inline const QString CROP_HINT = QStringLiteral("Arraste ou use as setas para mover a foto.\n"
                                                "Roda do mouse ou + / − para o zoom.");

// The progress dialog of a block transfer; the remaining time follows as
// minutes and seconds, "03:07".
inline const QString SENDING_IMAGE_TITLE = QStringLiteral("Enviando imagem");
inline const QString SENDING_IMAGE = QStringLiteral("Enviando imagem...");
inline const QString REMAINING_TIME = QStringLiteral("\nTempo restante: ");
inline const QString FINISHING = QStringLiteral("Finalizando...");
inline const QString IMAGE_SENT =
    QStringLiteral("Imagem enviada com sucesso.\nClique em OK para continuar.");

// The window closed while a transfer runs: what closing now does to it,
// asked before anything else of the close.
inline const QString TRANSFER_RUNNING_TITLE = QStringLiteral("Transferência em andamento");
inline const QString CLOSE_STOPS_LOGO =
    QStringLiteral("Uma transferência está em andamento: o logotipo está sendo enviado ao "
                   "aparelho. Fechar agora interrompe o envio, e o logotipo no aparelho pode "
                   "ficar incompleto até ser enviado de novo.\n\nDeseja fechar mesmo assim?");
inline const QString CLOSE_STOPS_FIRMWARE =
    QStringLiteral("Uma transferência está em andamento: o firmware está sendo gravado no "
                   "aparelho. Fechar agora interrompe a gravação, e o aparelho pode ficar sem "
                   "um firmware que funcione.\n\nDeseja fechar mesmo assim?");
// Its buttons: stop the transfer and close, or keep it (the default).
inline const QString CLOSE_STOPPING = QStringLiteral("Fechar");
inline const QString KEEP_TRANSFER = QStringLiteral("Cancelar");

// An action turned away while a transfer holds the link, told in the
// transfer's progress dialog: what wasn't done (%1: the action's caption as
// the window shows it), and why.
inline const QString ACTION_REFUSED =
    QStringLiteral("%1 não foi feito: uma transferência está em andamento.");
inline const QString ABOUT_REFUSED =
    QStringLiteral("A janela Sobre não foi aberta: uma transferência está em andamento.");
inline const QString PID_MASKS_REFUSED =
    QStringLiteral("As máscaras de PIDs não foram mostradas: uma transferência está em "
                   "andamento.");

// The running transfer in the window's status bar while its progress dialog
// is hidden: the dialog's title (%1) and the percentage (%2), "Enviando
// imagem: 45 %".
inline const QString TRANSFER_STATUS = QStringLiteral("%1: %2 %");

// A transfer that didn't start because the gauge went away: unplugged while
// the picture was framed, or before it was ready to receive.
inline const QString LOGO_NOT_SENT_DISCONNECTED =
    QStringLiteral("Logo não enviado: dispositivo desconectado.");
inline const QString DISCONNECTED_BEFORE_READY =
    QStringLiteral("Dispositivo desconectado antes de ficar pronto para receber: nada foi "
                   "enviado.");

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

// What a screen reader says for the window's widgets whose caption is
// elsewhere or missing (the fields and the arc and main selectors take the
// captions beside them). The status light's name says what its colour shows.
inline const QString ACCESSIBLE_LEFT_SUPERIOR = QStringLiteral("Quadrante superior esquerdo");
inline const QString ACCESSIBLE_RIGHT_SUPERIOR = QStringLiteral("Quadrante superior direito");
inline const QString ACCESSIBLE_LEFT_INFERIOR = QStringLiteral("Quadrante inferior esquerdo");
inline const QString ACCESSIBLE_RIGHT_INFERIOR = QStringLiteral("Quadrante inferior direito");
inline const QString ACCESSIBLE_PREV_PAGE = QStringLiteral("Página anterior");
inline const QString ACCESSIBLE_NEXT_PAGE = QStringLiteral("Próxima página");
inline const QString ACCESSIBLE_GAUGE_PICTURE = QStringLiteral("Mostrador do K7Q4X");
inline const QString ACCESSIBLE_PID_MASKS = QStringLiteral("Máscaras de PIDs");
inline const QString ACCESSIBLE_LIGHT_CONNECTED = QStringLiteral("Luz de status: conectado");
inline const QString ACCESSIBLE_LIGHT_DISCONNECTED = QStringLiteral("Luz de status: desconectado");

} // namespace texts
