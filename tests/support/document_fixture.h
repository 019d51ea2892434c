// Where the setup document's tests start: a shown main window whose ordinary
// supervision runs (so that a gauge simulator made by connect_gauge() is found
// and linked the way a real gauge is), a dialog answerer for its Save As, Open
// and message boxes, and an empty folder for the files, all made anew for each
// test function. None of the quiet windows in window_fixtures.h fits: their
// supervision is stopped, and the linked one has its gauge from the start.
//
// A test class derives from QObject and DocumentFixture and hands its
// initTestCase(), init() and cleanup() to init_test_case(), set_up() and
// tear_down().
#pragma once

#include "app/zorvex_connect.h"
#include "app/zorvex_page_view.h"
#include "app/zorvex_pid_ui.h"
#include "pages/zorvex_pages.h"
#include "simulator/fake_ports.h"
#include "simulator/gauge_simulator.h"
#include "support/dialog_answerer.h"
#include "support/form_view.h"
#include "support/test_files.h"

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QtTest>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <memory>
#include <optional>

// A page record with the six slots in slot order; an empty slot is null.
inline nlohmann::ordered_json record6(std::optional<int> a, std::optional<int> m,
                                      std::optional<int> ls, std::optional<int> li,
                                      std::optional<int> rs, std::optional<int> ri) {
    nlohmann::ordered_json r = nlohmann::ordered_json::object();
    const std::optional<int> v[] = {a, m, ls, li, rs, ri};
    for (std::size_t k = 0; k < SLOT_KEYS.size(); ++k)
        r[SLOT_KEYS[k]] = v[k] ? nlohmann::ordered_json(*v[k]) : nlohmann::ordered_json(nullptr);
    return r;
}

// Chooses `pid` in the selector as the program does (none: no choice).
inline void select_pid(QComboBox* combo, std::optional<int> pid) {
    if (!pid) {
        combo->setCurrentIndex(-1);
        return;
    }
    set_combobox_by_pid(combo, pid);
    QCOMPARE(current_pid(combo), pid);
}

class DocumentFixture {
protected:
    // Closing the window between test functions must not end the program.
    static void init_test_case() { QApplication::setQuitOnLastWindowClosed(false); }

    void set_up() {
        ports_ = std::make_unique<FakePorts>();
        window_ = std::make_unique<MainWindow>(ports_->lister());
        window_->show();
        answerer_ = std::make_unique<DialogAnswerer>();
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void tear_down() {
        answerer_.reset();
        // Nothing may ask questions while the window goes.
        window_->document().is_dirty = false;
        window_.reset();
        sim_.reset();
        ports_.reset();
        dir_.reset();
    }

    MainWindow& w() { return *window_; }
    FormView ui() { return FormView(*window_); }
    QString path(const QString& name) const { return dir_->filePath(name); }

    // Fills the form and the pages of the worked example through the widgets.
    void build_worked_example() {
        ui().lineEdit_TurboPressAlert->setText(QStringLiteral("1.00"));
        ui().lineEdit_RpmShiftlight->setText(QStringLiteral("6500"));
        ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.45"));
        ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("0.8"));
        ui().checkBox_ZeroPeakTurbo->setChecked(true);
        ui().checkBox_BlinkShiftlight->setChecked(false);
        ui().checkBox_FlexSensorPresent->setChecked(true);
        ui().checkBox_BoostSensorPresent->setChecked(true);
        ui().radioButton_Boost5barOption->setChecked(true);

        ui().lineEdit_PagesNumber->setText(QStringLiteral("2"));
        on_pages_number_changed(w().document(), w().form());
        QCOMPARE(w().document().page_qtd, 2);
        const auto combos = ui().slot_combos();
        const std::optional<int> page0[] = {12, 11, 5, 15, 13, std::nullopt};
        const std::optional<int> page1[] = {20, 12, 82, 4, 92, 47};
        for (std::size_t k = 0; k < combos.size(); ++k)
            select_pid(combos[k], page0[k]);
        go_next_page(w().document(), w().form());
        QCOMPARE(w().document().current_page, 1);
        for (std::size_t k = 0; k < combos.size(); ++k)
            select_pid(combos[k], page1[k]);
        go_prev_page(w().document(), w().form());
        QCOMPARE(w().document().current_page, 0);
    }

    // A saved, bound, clean document at `file`.
    void bind_to_saved(const QString& file) {
        ui().lineEdit_TurboPressAlert->setText(QStringLiteral("1.5"));
        ui().lineEdit_RpmShiftlight->setText(QStringLiteral("6000"));
        ui().lineEdit_HallmeterLeanValue->setText(QStringLiteral("0.4"));
        ui().lineEdit_HallmeterRichValue->setText(QStringLiteral("0.9"));
        answerer_->push_file(file);
        w().action_save_as();
        QCOMPARE(w().document().current_zvcf_path, std::optional<QString>(file));
        QVERIFY(!w().document().is_dirty);
        answerer_->clear();
    }

    // Open, with `file` given in its dialog; unsaved changes of the setup
    // on show go without saving (the question before Open has tests of its
    // own).
    void open_file(const QString& file) {
        if (w().document().is_dirty)
            answerer_->push_button(QMessageBox::No);
        answerer_->push_file(file);
        w().action_open();
    }

    // The gauge simulator comes up, and the window's supervision links it.
    void connect_gauge() {
        sim_ = std::make_unique<GaugeSimulator>(ports_.get());
        QVERIFY(
            GaugeSimulator::wait_until([this] { return w().session().serial != nullptr; }, 5000));
    }

    // The "Erro" boxes answered so far.
    int errors_seen() const {
        int n = 0;
        for (const DialogAnswerer::Seen& s : answerer_->seen())
            n += s.type == QStringLiteral("QMessageBox") && s.title == QStringLiteral("Erro") &&
                 s.icon == QMessageBox::Critical;
        return n;
    }

    std::unique_ptr<FakePorts> ports_;
    std::unique_ptr<GaugeSimulator> sim_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<DialogAnswerer> answerer_;
    std::unique_ptr<QTemporaryDir> dir_;
};
