// The file dialogs of the window: Abrir, Salvar Como and Alterar foto open in
// the folder last used for their kind of file (setup files, pictures), kept
// in the user's configuration folder from one window, and one run, to the
// next; their filters are Portuguese and show every file of the kinds they
// name. The test keeps its configuration folder to itself.
#include "app/file_dialogs.h"
#include "app/photo_crop_dialog.h"
#include "app/zorvex_connect.h"
#include "logo/logo_file.h"
#include "support/form_view.h"
#include "support/test_files.h"
#include "support/window_fixtures.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QImageWriter>
#include <QLineEdit>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <deque>
#include <memory>
#include <optional>

namespace {

// Answers the window's file dialogs one after the other with the names
// given, and records where each one opened and what it listed there. A crop
// dialog is closed, a message box answered No.
class FileDialogs : public QObject {
public:
    struct Seen {
        QString title;
        QString folder;  // the folder the dialog showed when it opened
        QString filters; // joined by ";;"
        QStringList listed;
    };

    FileDialogs() {
        connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
        timer_.start(5);
    }

    // The next dialog gets `path` (empty: it is cancelled); with `listed`,
    // it first waits until its folder shows that many entries, and records
    // them.
    void push(const QString& path, int listed = -1) { answers_.push_back({path, listed}); }
    const std::vector<Seen>& seen() const { return seen_; }
    const Seen& last() const { return seen_.back(); }

private:
    struct Answer {
        QString path;
        int listed;
    };

    void poll() {
        if (busy_)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        busy_ = true;
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->done(QMessageBox::No);
        } else if (auto* crop = qobject_cast<CropDialog*>(modal)) {
            crop->reject();
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal); dialog && !answers_.empty()) {
            const Answer answer = answers_.front();
            answers_.pop_front();
            seen_.push_back({dialog->windowTitle(), dialog->directory().absolutePath(),
                             dialog->nameFilters().join(QStringLiteral(";;")),
                             answer.listed >= 0 ? listed(*dialog, answer.listed) : QStringList{}});
            if (answer.path.isEmpty()) {
                dialog->reject();
            } else {
                dialog->selectFile(answer.path);
                if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(answer.path);
                static_cast<QDialog*>(dialog)->done(QDialog::Accepted);
            }
        }
        busy_ = false;
    }

    // The names the dialog's file list shows in its folder, once it shows
    // `count` of them (the folder is read on a thread of its own).
    static QStringList listed(QFileDialog& dialog, int count) {
        auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
        if (!view)
            return {QStringLiteral("no list")};
        const auto names = [view] {
            QStringList out;
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row)
                out << view->model()->index(row, 0, root).data().toString();
            out.sort(Qt::CaseInsensitive);
            return out;
        };
        if (QTest::qWaitFor([&] { return names().size() >= count; }, 5000))
            QTest::qWait(100); // nothing more comes
        return names();
    }

    QTimer timer_;
    bool busy_ = false;
    std::deque<Answer> answers_;
    std::vector<Seen> seen_;
};

// A picture file of `format` ("png", "jpeg", "bmp") at `path`.
bool write_picture(const QString& path, const char* format) {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QImageWriter writer(path, format);
    return writer.write(image);
}

} // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT

    QTemporaryDir config_;
    std::unique_ptr<QTemporaryDir> dir_;

    QString folder(const QString& name) {
        const QString path = dir_->filePath(name);
        QDir().mkpath(path);
        return path;
    }

private slots:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        QVERIFY(config_.isValid());
        // The folders this test remembers go into its own configuration
        // folder, never the user's.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_.path()));
    }
    void init() {
        QFile::remove(remembered_folders_file());
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }
    void cleanup() { dir_.reset(); }

    void folders_kept_from_one_window_to_the_next();
    void a_folder_gone_opens_the_default();
    void filters_show_every_file_of_their_kind_data();
    void filters_show_every_file_of_their_kind();
    void picture_filter_names_what_the_reader_reads_data();
    void picture_filter_names_what_the_reader_reads();
};

// Setup files and pictures each keep their own folder: the one of the file
// last chosen for them, opened or saved, in this window or an earlier one.
void TestFileDialogs::folders_kept_from_one_window_to_the_next() {
    QCOMPARE(remembered_folders_file(),
             config_.path() + QStringLiteral("/zorvex-connect/zorvex-connect.conf"));
    const QString setups = folder(QStringLiteral("configurações"));
    const QString saved = folder(QStringLiteral("salvas"));
    const QString pictures = folder(QStringLiteral("fotos"));
    const QString setup_file = setups + QStringLiteral("/carro.zvcf");
    QVERIFY(write_all(setup_file, "{}"));
    const QString picture = pictures + QStringLiteral("/logo.png");
    QVERIFY(write_picture(picture, "png"));
    {
        QuietWindow first(Link::connected);
        FileDialogs dialogs;
        dialogs.push(setup_file);
        first.ui.actionAbrir->trigger();
        QCOMPARE(first.w.document().current_zvcf_path, std::optional<QString>(setup_file));
        QVERIFY(dialogs.last().folder != setups); // the platform's default the first time
        // Nothing is kept for pictures yet: the dialog opens where Qt's
        // default puts it.
        dialogs.push(picture);
        first.ui.actionAlterar_foto->trigger();
        QCOMPARE(dialogs.seen().size(), std::size_t(2));
        first.w.document().is_dirty = false;
    }
    QVERIFY(QFileInfo::exists(remembered_folders_file()));

    {
        QuietWindow second(Link::connected);
        FileDialogs dialogs;
        dialogs.push(QString());
        second.ui.actionAbrir->trigger();
        dialogs.push(QString());
        second.ui.actionAlterar_foto->trigger();
        second.ui.lineEdit_TurboPressAlert->setText(QStringLiteral("1.0"));
        second.ui.lineEdit_RpmShiftlight->setText(QStringLiteral("6500"));
        second.ui.lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.45"));
        second.ui.lineEdit_HallmeterRichValue->setText(QStringLiteral("0.8"));
        dialogs.push(saved + QStringLiteral("/nova.zvcf"));
        second.ui.actionSalvar_Como->trigger();
        QCOMPARE(second.w.document().current_zvcf_path,
                 std::optional<QString>(saved + QStringLiteral("/nova.zvcf")));
        QCOMPARE(dialogs.seen().size(), std::size_t(3));
        QCOMPARE(dialogs.seen()[0].title, QStringLiteral("Abrir arquivo"));
        QCOMPARE(dialogs.seen()[0].folder, setups);
        QCOMPARE(dialogs.seen()[1].title, QStringLiteral("Selecionar imagem"));
        QCOMPARE(dialogs.seen()[1].folder, pictures);
        QCOMPARE(dialogs.seen()[2].title, QStringLiteral("Salvar como"));
        QCOMPARE(dialogs.seen()[2].folder, setups);
    }

    // The folder saved to is the one setup files open in now; the
    // pictures' stays.
    QuietWindow third(Link::connected);
    FileDialogs dialogs;
    dialogs.push(QString());
    third.ui.actionAbrir->trigger();
    dialogs.push(QString());
    third.ui.actionAlterar_foto->trigger();
    QCOMPARE(dialogs.seen().size(), std::size_t(2));
    QCOMPARE(dialogs.seen()[0].folder, saved);
    QCOMPARE(dialogs.seen()[1].folder, pictures);
}

// A folder kept but since removed, or a configuration that can't be read, is
// no failure: the dialog opens where it would have the first time.
void TestFileDialogs::a_folder_gone_opens_the_default() {
    QuietWindow window;
    FileDialogs dialogs;
    dialogs.push(QString());
    window.ui.actionAbrir->trigger();
    const QString start = dialogs.last().folder;
    const QString gone = folder(QStringLiteral("removida"));
    remember_folder(FileKind::Setup, gone + QStringLiteral("/carro.zvcf"));
    QCOMPARE(remembered_folder(FileKind::Setup), gone);
    QVERIFY(QDir(gone).removeRecursively());
    dialogs.push(QString());
    window.ui.actionAbrir->trigger();
    QCOMPARE(dialogs.last().folder, start);
    QVERIFY(write_all(remembered_folders_file(), "\xFF\xFE not a settings file"));
    dialogs.push(QString());
    window.ui.actionAbrir->trigger();
    QCOMPARE(dialogs.last().folder, start);
}

void TestFileDialogs::filters_show_every_file_of_their_kind_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("listed");
    // Besides the sub-folder: the files of the kind, whatever the case of
    // their names' endings.
    QTest::newRow("Abrir") << "actionAbrir"
                           << "Configuração Zorvex (*.zvcf)"
                           << QStringList{"a.zvcf", "B.ZVCF", "pasta"};
    QTest::newRow("Alterar foto") << "actionAlterar_foto"
                                  << "Imagens (*.png *.jpg *.jpeg *.bmp)"
                                  << QStringList{"c.png", "D.JPG", "e.jpeg",
                                                 "F.Bmp", "g.jpg", "pasta"};
}

void TestFileDialogs::filters_show_every_file_of_their_kind() {
    QFETCH(QString, action);
    QFETCH(QString, filter);
    QFETCH(QStringList, listed);
    const QString files = folder(QStringLiteral("arquivos"));
    QVERIFY(QDir(files).mkdir(QStringLiteral("pasta")));
    for (const char* name : {"a.zvcf", "B.ZVCF", "notas.txt", "h.gif"})
        QVERIFY(write_all(files + u'/' + QString::fromLatin1(name), "{}"));
    const std::pair<const char*, const char*> pictures[] = {{"c.png", "png"},
                                                            {"D.JPG", "jpeg"},
                                                            {"e.jpeg", "jpeg"},
                                                            {"F.Bmp", "bmp"},
                                                            {"g.jpg", "jpeg"}};
    for (const auto& [name, format] : pictures)
        QVERIFY(write_picture(files + u'/' + QString::fromLatin1(name), format));
    remember_folder(action == QLatin1String("actionAbrir") ? FileKind::Setup : FileKind::Picture,
                    files + QStringLiteral("/x"));
    QuietWindow window(Link::connected);
    FileDialogs dialogs;
    dialogs.push(QString(), int(listed.size()));
    window.w.findChild<QAction*>(action)->trigger();
    QCOMPARE(dialogs.seen().size(), std::size_t(1));
    QCOMPARE(dialogs.last().filters, filter);
    QCOMPARE(dialogs.last().folder, files);
    QCOMPARE(dialogs.last().listed, listed);
}

void TestFileDialogs::picture_filter_names_what_the_reader_reads_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("named");
    QTest::newRow("png") << "foto.png"
                         << "png" << true;
    QTest::newRow("jpg") << "foto.jpg"
                         << "jpeg" << true;
    QTest::newRow("jpeg") << "foto.jpeg"
                          << "jpeg" << true;
    QTest::newRow("bmp") << "foto.bmp"
                         << "bmp" << true;
    // Not named by the filter, and not read either.
    QTest::newRow("gif") << "foto.gif"
                         << "gif" << false;
    QTest::newRow("webp") << "foto.webp"
                          << "webp" << false;
}

// The filter's patterns are the formats the logo reader takes: each file it
// names reads, a format it leaves out is refused whatever its name.
void TestFileDialogs::picture_filter_names_what_the_reader_reads() {
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(bool, named);
    const QString path = dir_->filePath(name);
    // Qt here may have no writer for the formats left out: their first bytes
    // are what a reader goes by.
    const QByteArray foreign = format == QLatin1String("gif")
                                   ? QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)
                                   : QByteArray("RIFF\x1a\x00\x00\x00WEBPVP8L", 16);
    QVERIFY(named ? write_picture(path, qPrintable(format)) : write_all(path, foreign));
    FileDialogs dialogs;
    dialogs.push(QString());
    QuietWindow window(Link::connected);
    window.ui.actionAlterar_foto->trigger();
    QCOMPARE(dialogs.seen().size(), std::size_t(1));
    const QString filter = dialogs.last().filters;
    // "Imagens (*.png *.jpg ...)": the patterns between the brackets.
    const QStringList patterns = filter.section(u'(', 1).chopped(1).split(u' ');
    QCOMPARE(patterns.contains(QStringLiteral("*.") + QFileInfo(name).suffix()), named);
    LogoRefusal why = LogoRefusal::None;
    const QImage image = read_logo_image(path, CROP_SIZE, qint64(128) * 1024 * 1024, &why);
    QCOMPARE(!image.isNull(), named);
    if (!named)
        QCOMPARE(int(why), int(LogoRefusal::NotAPicture));
}

QTEST_MAIN(TestFileDialogs)
#include "test_file_dialogs.moc"
