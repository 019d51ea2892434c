// The main window's form as a test sees it from outside: every widget,
// layout and action of the layout file, found by its object name (the form
// itself is private to the window). Member names are the object names.
#pragma once

#include "app/widepopupcombobox.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QVBoxLayout>
#include <QWidget>
#include <QtGlobal>

#include <array>

// Looks up the window's widgets, layouts and actions by object name and keeps them as typed
// pointers, so a test can drive the form without access to it. The constructor does the work once:
// for each member it asks the window for a child of that type and name, and ends the program if
// one is absent, so a constructed FormView holds no null pointer. The window keeps ownership; the
// pointers dangle once it is destroyed, so the view must not be used after that. slot_combos()
// then gives the six selectors an index to loop over.
struct FormView {
    explicit FormView(const QWidget& window);

    // The null initialisers matter only until the constructor body has run. A member added here
    // without a matching find() call would keep its null and skip the check, so the two lists have
    // to grow together.
    QWidget* centralwidget = nullptr;
    QLabel* label = nullptr;
    QPushButton* pushButton_ConfigParameters = nullptr;
    // The declared type is part of the lookup: a plain QComboBox with this object name would not
    // match AdvancedComboBox, and the constructor would stop as if the name were absent.
    AdvancedComboBox* comboBox_ExternArc = nullptr;
    AdvancedComboBox* comboBox_LeftSuperiorQuadrant = nullptr;
    AdvancedComboBox* comboBox_RightSuperiorQuadrant = nullptr;
    AdvancedComboBox* comboBox_LeftInferiorQuadrant = nullptr;
    AdvancedComboBox* comboBox_RightInferiorQuadrant = nullptr;
    QLabel* label_FirmwareVersion = nullptr;
    QLabel* label_SerialNumber = nullptr;
    QWidget* gridLayoutWidget = nullptr;
    // Layouts are QObjects but not widgets; the lookup reaches them because findChild() walks the
    // QObject tree, in which a widget's layout is its child.
    QGridLayout* gridLayout = nullptr;
    QLabel* label_HallmeterLeanValue = nullptr;
    QLineEdit* lineEdit_HallmeterRichValue = nullptr;
    QLineEdit* lineEdit_PagesNumber = nullptr;
    QLineEdit* lineEdit_TurboPressAlert = nullptr;
    QLineEdit* lineEdit_HallmeterLeanValue = nullptr;
    QLabel* label_HallmeterRichValue = nullptr;
    QLabel* label_RpmShiftlight = nullptr;
    QLabel* label_TurboPressAlert = nullptr;
    QLineEdit* lineEdit_RpmShiftlight = nullptr;
    QLabel* label_PagesNumber = nullptr;
    QWidget* verticalLayoutWidget = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QCheckBox* checkBox_ZeroPeakTurbo = nullptr;
    QCheckBox* checkBox_BlinkShiftlight = nullptr;
    QCheckBox* checkBox_FlexSensorPresent = nullptr;
    QCheckBox* checkBox_BoostSensorPresent = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QRadioButton* radioButton_Boost3barOption = nullptr;
    QRadioButton* radioButton_Boost5barOption = nullptr;
    QRadioButton* radioButton_BoostX300Option = nullptr;
    AdvancedComboBox* comboBox_MainQuadrant = nullptr;
    QLabel* label_Arc = nullptr;
    QLabel* label_Arc_2 = nullptr;
    QLabel* label_LedUsbConection = nullptr;
    QLabel* label_DeviceConnected = nullptr;
    QPushButton* pushButton_NextPage = nullptr;
    QPushButton* pushButton_PrevPage = nullptr;
    QLabel* label_SelectedPage = nullptr;
    QPushButton* pushButton_PIDs = nullptr;
    QMenuBar* menubar = nullptr;
    QMenu* menuAjuda = nullptr;
    QMenu* menuMemoria = nullptr;
    QMenu* menuArquivo = nullptr;
    QStatusBar* statusbar = nullptr;
    QAction* actionBOOT = nullptr;
    QAction* actionSobre = nullptr;
    QAction* actionAlterar_foto = nullptr;
    QAction* actionFormatar_memoria = nullptr;
    QAction* actionResetar_PIDs = nullptr;
    QAction* actionNovo = nullptr;
    QAction* actionAbrir = nullptr;
    QAction* actionSalvar = nullptr;
    QAction* actionSalvar_Como = nullptr;

    // The six slot selectors in slot order.
    std::array<QComboBox*, 6> slot_combos() const {
        // This order differs from the declaration order above: index 1 is the main quadrant, 2 and
        // 3 are the left pair, 4 and 5 the right pair. The pointers convert to the QComboBox base,
        // so callers see only that interface.
        return {comboBox_ExternArc,
                comboBox_MainQuadrant,
                comboBox_LeftSuperiorQuadrant,
                comboBox_LeftInferiorQuadrant,
                comboBox_RightSuperiorQuadrant,
                comboBox_RightInferiorQuadrant};
    }
};

inline FormView::FormView(const QWidget& window) {
    // Every name must be there: a test reading a widget the layout lost
    // fails here rather than on a null pointer.
    auto find = [&window]<class T>(T*& member, const char* name) {
        // T is deduced from the member, so the pointer's type and the type searched for can't
        // disagree. findChild() searches the whole subtree below the window, not just direct
        // children, and returns null when nothing has both this type and this name.
        member = window.findChild<T*>(QString::fromLatin1(name));
        // qFatal() aborts the process, so the whole test program ends at the first absent name;
        // later names are not reported.
        if (!member)
            qFatal("the form has no %s", name);
    };
    find(centralwidget, "centralwidget");
    // The name is compared whole, so "label" does not pick up label_Arc or another name that
    // merely begins with it.
    find(label, "label");
    find(pushButton_ConfigParameters, "pushButton_ConfigParameters");
    find(comboBox_ExternArc, "comboBox_ExternArc");
    find(comboBox_LeftSuperiorQuadrant, "comboBox_LeftSuperiorQuadrant");
    find(comboBox_RightSuperiorQuadrant, "comboBox_RightSuperiorQuadrant");
    find(comboBox_LeftInferiorQuadrant, "comboBox_LeftInferiorQuadrant");
    find(comboBox_RightInferiorQuadrant, "comboBox_RightInferiorQuadrant");
    find(label_FirmwareVersion, "label_FirmwareVersion");
    find(label_SerialNumber, "label_SerialNumber");
    find(gridLayoutWidget, "gridLayoutWidget");
    find(gridLayout, "gridLayout");
    find(label_HallmeterLeanValue, "label_HallmeterLeanValue");
    find(lineEdit_HallmeterRichValue, "lineEdit_HallmeterRichValue");
    find(lineEdit_PagesNumber, "lineEdit_PagesNumber");
    find(lineEdit_TurboPressAlert, "lineEdit_TurboPressAlert");
    find(lineEdit_HallmeterLeanValue, "lineEdit_HallmeterLeanValue");
    find(label_HallmeterRichValue, "label_HallmeterRichValue");
    find(label_RpmShiftlight, "label_RpmShiftlight");
    find(label_TurboPressAlert, "label_TurboPressAlert");
    find(lineEdit_RpmShiftlight, "lineEdit_RpmShiftlight");
    find(label_PagesNumber, "label_PagesNumber");
    find(verticalLayoutWidget, "verticalLayoutWidget");
    find(verticalLayout, "verticalLayout");
    find(checkBox_ZeroPeakTurbo, "checkBox_ZeroPeakTurbo");
    find(checkBox_BlinkShiftlight, "checkBox_BlinkShiftlight");
    find(checkBox_FlexSensorPresent, "checkBox_FlexSensorPresent");
    find(checkBox_BoostSensorPresent, "checkBox_BoostSensorPresent");
    find(verticalLayout_2, "verticalLayout_2");
    find(radioButton_Boost3barOption, "radioButton_Boost3barOption");
    find(radioButton_Boost5barOption, "radioButton_Boost5barOption");
    find(radioButton_BoostX300Option, "radioButton_BoostX300Option");
    find(comboBox_MainQuadrant, "comboBox_MainQuadrant");
    find(label_Arc, "label_Arc");
    find(label_Arc_2, "label_Arc_2");
    find(label_LedUsbConection, "label_LedUsbConection");
    find(label_DeviceConnected, "label_DeviceConnected");
    find(pushButton_NextPage, "pushButton_NextPage");
    find(pushButton_PrevPage, "pushButton_PrevPage");
    find(label_SelectedPage, "label_SelectedPage");
    find(pushButton_PIDs, "pushButton_PIDs");
    find(menubar, "menubar");
    find(menuAjuda, "menuAjuda");
    find(menuMemoria, "menuMemoria");
    find(menuArquivo, "menuArquivo");
    find(statusbar, "statusbar");
    find(actionBOOT, "actionBOOT");
    find(actionSobre, "actionSobre");
    find(actionAlterar_foto, "actionAlterar_foto");
    find(actionFormatar_memoria, "actionFormatar_memoria");
    find(actionResetar_PIDs, "actionResetar_PIDs");
    find(actionNovo, "actionNovo");
    find(actionAbrir, "actionAbrir");
    find(actionSalvar, "actionSalvar");
    find(actionSalvar_Como, "actionSalvar_Como");
}
