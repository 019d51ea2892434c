// MainWindow: the setup document (New, Open, Save, Save As), the window
// title with its unsaved mark, and the close prompt.
//
// A save or open that doesn't happen is always told to the user in an "Erro"
// box as well as on the console: a Save that silently wrote nothing would
// lose work without anyone knowing.
#include "zorvex_connect.h"

#include "app/console.h"
#include "app/guard.h"
#include "device/json_writer.h"
#include "device/zorvex_ui_apply.h"
#include "device/zorvex_ui_reset.h"
#include "files/setup_limits.h"
#include "files/zvcf_file.h"
#include "pages/zorvex_pages.h"
#include "ui_zorvex_connect.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QTimer>
#include <QSignalBlocker>

#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

const QString ZVCF_FILTER = QStringLiteral("Zorvex Setup (*.zvcf)");
const QString ZVCF_SUFFIX = QStringLiteral(".zvcf");

// Pages named higher are ignored like other names that are no page, which
// also keeps the cache of an opened file small.
constexpr std::int64_t MAX_FILE_PAGE_INDEX = SETUP_MAX_PAGES - 1;

enum class SaveOutcome { Written, Cancelled, Failed };

// Member paths and page names come from the file: keep what is shown short.
QString shown(const std::string& text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    if (s.size() > 40)
        s = s.left(40) + QStringLiteral("…");
    return s;
}

[[noreturn]] void wrong_type(const QString& member) {
    throw ZvcfError(
        (QStringLiteral("o membro \"%1\" tem um tipo inesperado").arg(member)).toStdString());
}

[[noreturn]] void bad_value(const QString& member, const QString& why) {
    throw ZvcfError((QStringLiteral("o membro \"%1\" %2").arg(member, why)).toStdString());
}

const json* find_member(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The object under `key`, an empty object when it is missing.
const json& object_member(const json& parent, const char* key, const QString& path) {
    static const json empty = json::object();
    const json* value = find_member(parent, key);
    if (!value)
        return empty;
    if (!value->is_object())
        wrong_type(path);
    return *value;
}

// A check box state: true/false, or a number that counts when non-zero.
bool truth_of(const json& value, const QString& path) {
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number_integer())
        return value.is_number_unsigned() ? value.get<std::uint64_t>() != 0
                                          : value.get<std::int64_t>() != 0;
    if (value.is_number_float())
        return value.get<double>() != 0.0;
    wrong_type(path);
}

bool flag_member(const json& block, const char* key, const QString& path) {
    const json* value = find_member(block, key);
    return value ? truth_of(*value, path) : false;
}

double number_of(const json& value, const QString& path) {
    if (!value.is_number())
        wrong_type(path);
    return value.get<double>();
}

// A page name is a page index written in decimal digits only.
std::optional<std::int64_t> page_index(const std::string& name) {
    if (name.empty() || name.size() > 10)
        return std::nullopt;
    std::int64_t index = 0;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return std::nullopt;
        index = index * 10 + (c - '0');
    }
    return index;
}

// A page record is an object whose members are kept as they came, as the
// gauge sends them: a value that is no PID shows and saves as no PID.
void check_record(const json& record, const QString& path) {
    if (!record.is_object())
        wrong_type(path);
}

struct FilePages {
    int page_qtd = 1;
    PageCache cache;
};

FilePages read_pages(const json& pages) {
    FilePages out;
    if (const json* qtd = find_member(pages, "page_qtd")) {
        if (!qtd->is_number_integer())
            wrong_type(QStringLiteral("pages/page_qtd"));
        // Any count is taken as a device read takes it: the pages bound their
        // own work, and the device Save refuses a count the gauge can't hold.
        const bool fits = qtd->is_number_unsigned()
                              ? qtd->get<std::uint64_t>() <=
                                    static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                              : qtd->get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                                    qtd->get<std::int64_t>() <= std::numeric_limits<int>::max();
        if (!fits)
            bad_value(QStringLiteral("pages/page_qtd"), QStringLiteral("está fora do intervalo aceito"));
        out.page_qtd = qtd->get<int>();
    }
    const json* screens = find_member(pages, "screens");
    if (!screens)
        return out;
    if (screens->is_array()) {
        if (!screens->empty())
            wrong_type(QStringLiteral("pages/screens"));
        return out;
    }
    if (!screens->is_object())
        wrong_type(QStringLiteral("pages/screens"));
    // The cache searches its keys on every lookup; the indexes seen are kept
    // apart so that a file of many pages doesn't cost the square of their
    // number. Only a repeated index (at most 256 of them) searches the cache.
    std::set<std::int64_t> seen;
    for (auto it = screens->begin(); it != screens->end(); ++it) {
        const std::optional<std::int64_t> index = page_index(it.key());
        if (!index) {
            console_line(QStringLiteral("Página ignorada no arquivo: o nome \"%1\" não é um "
                                        "número de página")
                             .arg(shown(it.key())));
            continue;
        }
        if (*index > MAX_FILE_PAGE_INDEX) {
            console_line(QStringLiteral("Página ignorada no arquivo: o número de página \"%1\" "
                                        "passa de %2")
                             .arg(shown(it.key()))
                             .arg(MAX_FILE_PAGE_INDEX));
            continue;
        }
        check_record(it.value(), QStringLiteral("pages/screens/") + shown(it.key()));
        const int page = static_cast<int>(*index);
        // A page named twice ("1" and "01") keeps its first place and its
        // last record, as a repeated JSON member does.
        if (seen.insert(*index).second)
            out.cache.emplace_back(page, it.value());
        else
            out.cache.find(page)->second = it.value();
    }
    // What a device read may put into the cache, a file may too.
    std::vector<std::pair<int, const json*>> records;
    records.reserve(out.cache.size());
    for (const auto& [page, record] : out.cache)
        records.emplace_back(page, &record);
    if (const std::optional<QString> fault = page_records_fault(records))
        throw ZvcfError(fault->toStdString());
    return out;
}

// Shows the page on show after its record or the lists changed: its PIDs
// first, then lists rebuilt for the supported-PID set. Without a set the
// rebuild puts every quadrant on the first catalogue entry, so the page is
// applied once more on top of the full lists.
void show_current_page(MainWindow& window) {
    apply_current_page(window);
    window.setup_pid_combos();
    if (!window.available_pids)
        apply_current_page(window);
}

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

void report_failure(MainWindow& window, const QString& action, const QString& path,
                    const std::exception& error) {
    const QString reason = QString::fromUtf8(error.what());
    console_line(QStringLiteral("Erro ao %1 o arquivo %2: %3").arg(action, native(path), reason));
    QMessageBox::critical(&window, QStringLiteral("Erro"),
                          QStringLiteral("Não foi possível %1 o arquivo \"%2\": %3.")
                              .arg(action, native(path), reason));
}

// Collects the document and writes it to `path`; conversions are all done
// before the file is touched.
SaveOutcome write_document(MainWindow& window, const QString& path) {
    try {
        const json data = window.collect_zvcf_data();
        save_zvcf(path, data);
    } catch (const std::exception& e) {
        report_failure(window, QStringLiteral("salvar"), path, e);
        return SaveOutcome::Failed;
    }
    return SaveOutcome::Written;
}

SaveOutcome save_document_as(MainWindow& window) {
    // No start folder the first time; after a declined replacement the
    // dialog comes back with the declined name selected.
    QString start;
    for (;;) {
        QString path = QFileDialog::getSaveFileName(&window, QStringLiteral("Salvar como"), start,
                                                    ZVCF_FILTER);
        if (path.isEmpty())
            return SaveOutcome::Cancelled;
        if (!path.endsWith(ZVCF_SUFFIX)) {
            path += ZVCF_SUFFIX;
            // The dialog asked about replacing the name as typed, not this
            // one. Declining is not giving up the save (the close prompt
            // would then close and lose the work): like the dialog's own
            // question, it goes back to choosing a name.
            if (QFileInfo::exists(path) &&
                QMessageBox::question(&window, QStringLiteral("Salvar como"),
                                      QStringLiteral("O arquivo \"%1\" já existe.\nDeseja "
                                                     "substituí-lo?")
                                          .arg(QFileInfo(path).fileName()),
                                      QMessageBox::Yes | QMessageBox::No,
                                      QMessageBox::No) != QMessageBox::Yes) {
                start = path;
                continue;
            }
        }
        const SaveOutcome outcome = write_document(window, path);
        if (outcome == SaveOutcome::Written) {
            window.current_zvcf_path = path;
            window.is_dirty = false;
            window.update_window_title();
        }
        return outcome;
    }
}

SaveOutcome save_document(MainWindow& window) {
    if (!window.current_zvcf_path)
        return save_document_as(window);
    const SaveOutcome outcome = write_document(window, *window.current_zvcf_path);
    if (outcome == SaveOutcome::Written) {
        window.is_dirty = false;
        window.update_window_title();
    }
    return outcome;
}

// A field text for the file: strict, and a failure names the field.
double decimal_field(const QLineEdit* field, const char* caption) {
    const QString text = field->text();
    if (text.trimmed().isEmpty())
        throw ZvcfError(
            QStringLiteral("o campo \"%1\" está vazio").arg(QString::fromUtf8(caption)).toStdString());
    const std::optional<double> value = parse_strict_decimal(text);
    if (!value)
        throw ZvcfError(QStringLiteral("o campo \"%1\" não contém um número válido (\"%2\")")
                            .arg(QString::fromUtf8(caption), text.left(40))
                            .toStdString());
    return *value;
}

qint64 whole_field(const QLineEdit* field, const char* caption) {
    const QString text = field->text();
    if (text.trimmed().isEmpty())
        throw ZvcfError(
            QStringLiteral("o campo \"%1\" está vazio").arg(QString::fromUtf8(caption)).toStdString());
    const std::optional<qint64> value = parse_strict_whole(text);
    if (!value)
        throw ZvcfError(QStringLiteral("o campo \"%1\" não contém um número inteiro válido (\"%2\")")
                            .arg(QString::fromUtf8(caption), text.left(40))
                            .toStdString());
    return *value;
}

// Everything an opened file sets, read and checked whole before the window
// sees any of it.
struct FileDocument {
    FilePages pages;
    double alert = 0.0;
    bool zero_on = false;
    QString shift_text;
    bool blink = false;
    QString lean_text;
    QString rich_text;
    std::optional<bool> flex;
    std::optional<int> boost;
};

FileDocument read_document(const json& data) {
    if (!data.is_object())
        throw ZvcfError("o conteúdo não é um objeto JSON");
    FileDocument out;
    out.pages = read_pages(object_member(data, "pages", QStringLiteral("pages")));

    const json& parameters = object_member(data, "parameters", QStringLiteral("parameters"));

    const json& turbo = object_member(parameters, "Turbo", QStringLiteral("parameters/Turbo"));
    if (const json* alert = find_member(turbo, "Alert"))
        out.alert = number_of(*alert, QStringLiteral("parameters/Turbo/Alert"));
    out.zero_on = flag_member(turbo, "ZeroPowerOn", QStringLiteral("parameters/Turbo/ZeroPowerOn"));

    const json& shift = object_member(parameters, "Shift", QStringLiteral("parameters/Shift"));
    if (const json* thrs = find_member(shift, "ShiftLightThrs")) {
        const QString path = QStringLiteral("parameters/Shift/ShiftLightThrs");
        if (!thrs->is_number_integer())
            wrong_type(path);
        // The save writes a signed 64-bit number; keep to what it can write back.
        if (thrs->is_number_unsigned() &&
            thrs->get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            bad_value(path, QStringLiteral("é grande demais"));
        out.shift_text = QString::number(thrs->get<std::int64_t>());
    }
    out.blink = flag_member(shift, "BlinkMode", QStringLiteral("parameters/Shift/BlinkMode"));

    const json& oxygen = object_member(parameters, "Oxygen", QStringLiteral("parameters/Oxygen"));
    if (const json* lean = find_member(oxygen, "HallmeterLeanValue"))
        out.lean_text = QString::fromStdString(format_json_double(
            number_of(*lean, QStringLiteral("parameters/Oxygen/HallmeterLeanValue"))));
    if (const json* rich = find_member(oxygen, "HallmeterRichValue"))
        out.rich_text = QString::fromStdString(format_json_double(
            number_of(*rich, QStringLiteral("parameters/Oxygen/HallmeterRichValue"))));

    if (const json* flex = find_member(parameters, "FlexSensorType"))
        out.flex = truth_of(*flex, QStringLiteral("parameters/FlexSensorType"));
    if (const json* boost = find_member(parameters, "BoostSensorType")) {
        const QString path = QStringLiteral("parameters/BoostSensorType");
        if (!boost->is_number_integer())
            wrong_type(path);
        const bool in_range = boost->is_number_unsigned()
                                  ? boost->get<std::uint64_t>() <= 3
                                  : boost->get<std::int64_t>() >= 0 &&
                                        boost->get<std::int64_t>() <= 3;
        if (!in_range)
            bad_value(path, QStringLiteral("está fora do intervalo de 0 a 3"));
        out.boost = boost->get<int>();
    }
    return out;
}

} // namespace

nlohmann::ordered_json MainWindow::collect_zvcf_data() {
    int boost_type = 0;
    if (ui->radioButton_Boost3barOption->isChecked())
        boost_type = 1;
    else if (ui->radioButton_Boost5barOption->isChecked())
        boost_type = 2;
    else if (ui->radioButton_BoostX300Option->isChecked())
        boost_type = 3;

    const double alert = decimal_field(ui->lineEdit_TurboPressAlert, "Alerta pressão de turbo");
    const qint64 shift = whole_field(ui->lineEdit_RpmShiftlight, "RPM ShiftLight");
    const double lean = decimal_field(ui->lineEdit_HallmeterLeanValue, "Hallmeter mistura pobre");
    const double rich = decimal_field(ui->lineEdit_HallmeterRichValue, "Hallmeter mistura rica");

    // The cache's indexes are unique: append the members rather than look
    // each name up in the members already there.
    json screens = json::object();
    auto& members = screens.get_ref<json::object_t&>();
    members.reserve(screens_cache.size());
    for (const auto& [index, record] : screens_cache)
        members.emplace_back(std::to_string(index), record.is_object() ? record : json::object());

    json pages = json::object();
    pages["page_qtd"] = page_qtd;
    pages["screens"] = std::move(screens);

    json turbo = json::object();
    turbo["Alert"] = alert;
    turbo["ZeroPowerOn"] = ui->checkBox_ZeroPeakTurbo->isChecked();
    json shift_block = json::object();
    shift_block["ShiftLightThrs"] = static_cast<std::int64_t>(shift);
    shift_block["BlinkMode"] = ui->checkBox_BlinkShiftlight->isChecked();
    json oxygen = json::object();
    oxygen["HallmeterLeanValue"] = lean;
    oxygen["HallmeterRichValue"] = rich;

    json parameters = json::object();
    parameters["Turbo"] = std::move(turbo);
    parameters["Shift"] = std::move(shift_block);
    parameters["Oxygen"] = std::move(oxygen);
    parameters["FlexSensorType"] = ui->checkBox_FlexSensorPresent->isChecked() ? 1 : 0;
    parameters["BoostSensorType"] = boost_type;

    json data = json::object();
    data["app"] = "ZorvexConnect";
    data["version"] = SW_VERSION;
    data["pages"] = std::move(pages);
    data["parameters"] = std::move(parameters);
    return data;
}

// The whole file is checked before any of it is applied: a file refused at
// any member leaves the window as it was, so the document stays what its
// bound file holds and the next Save can't write a mix of two files there.
void MainWindow::apply_zvcf_data(const nlohmann::ordered_json& data) {
    FileDocument file = read_document(data);

    page_qtd = file.pages.page_qtd;
    screens_cache = std::move(file.pages.cache);
    current_page = 0;
    ui->lineEdit_PagesNumber->setText(QString::number(page_qtd));
    update_page_label(*this);

    ui->lineEdit_TurboPressAlert->setText(QString::fromStdString(format_two_decimals(file.alert)));
    ui->checkBox_ZeroPeakTurbo->setChecked(file.zero_on);
    ui->lineEdit_RpmShiftlight->setText(file.shift_text);
    ui->checkBox_BlinkShiftlight->setChecked(file.blink);
    ui->lineEdit_HallmeterLeanValue->setText(file.lean_text);
    ui->lineEdit_HallmeterRichValue->setText(file.rich_text);

    // The sensors as the file has them; a file without them leaves the
    // boxes alone. The flex box goes first: its toggle adjusts the
    // supported-PID set (PID 82) that the final rebuild reads.
    if (file.flex)
        ui->checkBox_FlexSensorPresent->setChecked(*file.flex);
    if (file.boost) {
        const int type = *file.boost;
        QRadioButton* const options[] = {ui->radioButton_Boost3barOption,
                                         ui->radioButton_Boost5barOption,
                                         ui->radioButton_BoostX300Option};
        // The box follows the option as on a device read; its toggle
        // enables or disables the options.
        ui->checkBox_BoostSensorPresent->setChecked(type != 0);
        set_boost_ui_enabled(*ui, type != 0);
        if (type != 0) {
            options[type - 1]->setChecked(true);
        } else {
            // "No sensor" must save back as 0, so no option may stay
            // selected; an auto-exclusive group only lets go of its
            // selection with the exclusivity lifted.
            for (QRadioButton* option : options) {
                option->setAutoExclusive(false);
                option->setChecked(false);
                option->setAutoExclusive(true);
            }
        }
    }
    show_current_page(*this);
}

void MainWindow::action_new() {
    current_zvcf_path.reset();
    reset_ui(*ui);
    screens_cache = PageCache{};
    page_qtd = 1;
    current_page = 0;
    {
        // The count shown for the new document is not a change of it: the
        // mark follows the form reset alone.
        const QSignalBlocker quiet(ui->lineEdit_PagesNumber);
        ui->lineEdit_PagesNumber->setText(QStringLiteral("1"));
    }
    update_page_label(*this);
    update_window_title();
}

void MainWindow::action_open() {
    if (dialog_refused("Abrir"))
        return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Abrir arquivo"),
                                                      QString(), ZVCF_FILTER);
    if (path.isEmpty())
        return;
    try {
        const json data = load_zvcf(path);
        apply_zvcf_data(data);
    } catch (const std::exception& e) {
        report_failure(*this, QStringLiteral("abrir"), path, e);
        return;
    }
    current_zvcf_path = path;
    is_dirty = false;
    update_window_title();
}

void MainWindow::action_save() {
    // Unbound it asks for a name, and a failed write is told in a box.
    if (dialog_refused("Salvar"))
        return;
    save_document(*this);
}

void MainWindow::action_save_as() {
    if (dialog_refused("Salvar Como"))
        return;
    save_document_as(*this);
}

void MainWindow::update_window_title() {
    QString title = demo_mode ? QStringLiteral("Zorvex Connect (demonstração)")
                              : QStringLiteral("Zorvex Connect");
    if (current_zvcf_path)
        title += QStringLiteral(" - ") + current_zvcf_path->mid(current_zvcf_path->lastIndexOf(u'/') + 1);
    if (is_dirty)
        title += QStringLiteral(" *");
    setWindowTitle(title);
}

void MainWindow::mark_dirty() {
    if (is_dirty)
        return;
    is_dirty = true;
    update_window_title();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (sender_running) {
        // Closed from inside a progress report: the transfer stops before
        // its next block, and once it has unwound the close is done again
        // from the event loop (send_image), prompt included. Asking here
        // would hold the transfer inside the question's event loop.
        transfer_cancel = true;
        close_after_transfer = true;
        event->ignore();
        return;
    }
    close_after_transfer = false;
    bool close = true;
    run_guarded("closeEvent", [&] {
        if (!is_dirty)
            return;
        const QMessageBox::StandardButton answer = QMessageBox::question(
            this, QStringLiteral("Alterações não salvas"),
            QStringLiteral("Existem alterações não salvas.\nDeseja salvar antes de sair?"),
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::No)
            return;
        if (answer != QMessageBox::Yes) {
            // Cancel, Escape or the box closed.
            close = false;
            return;
        }
        // A cancelled file dialog is the user's choice to leave unsaved; a
        // save that failed (already shown in its box) keeps the window so
        // the work isn't lost behind the user's back.
        if (save_document(*this) == SaveOutcome::Failed)
            close = false;
    });
    if (!close) {
        event->ignore();
        return;
    }
    run_guarded("close_serial", [this] { close_serial(); });
    // The window is gone: no supervision may open the gauge again behind
    // the user's back while the process ends.
    window_closed = true;
    timer->stop();
    serial_timer->stop();
    event->accept();
}
